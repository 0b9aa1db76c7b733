#pragma once
// One output of a run. A regular file (or a name that does not exist yet) is written to a temporary
// file in its own folder (unnamed where the file system allows it, given a name once complete),
// synchronised to the disk and renamed over its name only when complete, so
// a run that fails leaves whatever was there as it was, and one that succeeds leaves an output that
// a power loss after the run does not undo (once the folder is synchronised too, sync_folder()).
// What is not a regular file (a character device, a pipe, "-" for standard output) is written
// directly. Every write, flush, sync and close is checked; the first failure is kept as "OPTION
// PATH: REASON".
#include <sys/types.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace boardsim {

// The one line of a problem with an output, without "boardsim: ".
struct OutputError {
  std::string message;
};

class OutputFile {
 public:
  // Creates the temporary file (or opens the destination); throws OutputError.
  OutputFile(std::string option, std::string path);
  // Removes the temporary file unless committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::ostream& stream() { return *stream_; }
  const std::string& path() const { return path_; }
  // Renamed into place when complete (false: written directly).
  bool replaced() const { return unnamed_ || !temporary_.empty(); }
  // A write has failed so far, and how ("OPTION PATH: REASON"; empty when none has).
  bool failed() const;
  std::string error() const;
  // Flushes, synchronises a file to be renamed and closes; returns the first problem, empty when
  // everything was written.
  std::string close();
  // Renames the closed file over its name; returns the problem, empty on success.
  std::string commit();
  // The folder the file is renamed into (empty: written directly).
  const std::string& folder() const { return folder_; }
  // Synchronises the folder, so that the rename into it lasts; returns the problem, empty on
  // success.
  std::string sync_folder() const;

 private:
  class Buffer;
  std::string fail(int error) const;
  // Links the complete unnamed file `fd` under a temporary name; the error, 0 when done.
  int name_unnamed(int fd);

  std::string option_, path_;
  std::string destination_;  // what the rename replaces: path_, or the file a link points to
  std::string temporary_;    // empty: written directly, or not named yet
  std::string temporary_prefix_;  // a temporary name but its last six characters
  bool unnamed_ = false;          // made with O_TMPFILE, named by close()
  std::string folder_;       // holds temporary_ and destination_
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
  bool closed_ = false;
  bool committed_ = false;
};

// What a name stands for, to tell whether two names are one file: device and inode when it exists,
// else the real path of its folder and the name; "-" is standard output.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string path;  // for a file that does not exist yet
  bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> identify(const std::string& path);

// A name that is not a regular file once it exists (a device, a pipe, standard output): written
// directly, with nothing beside it.
bool is_stream(const std::string& path);

// Removes the temporary files still open (from a signal handler: async-signal-safe).
void remove_temporaries_now();

// Writes all of `text` to `fd` (the summary, a report on standard output); the system's reason
// when it could not, else "".
std::string write_text(int fd, const std::string& text);

}  // namespace boardsim
