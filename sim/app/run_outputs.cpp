/*
 * Settles which files a run may write before it opens any of them, and puts them in place at the
 * end. The constructor goes over the rows of output_rows() twice: the first pass checks each name
 * and derives its companion's, the second opens the files, and a same-file check stands between
 * the two. files_ and companions_ stay aligned with the rows, nullptr marking what was not asked
 * for. failure() and commit() reach the open files through all(); commit() closes, renames and
 * synchronises in three stages, each begun only when the one before had no error.
 */
#include "run_outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "output_table.h"

namespace boardsim {
namespace {

// A name the run reads or writes, as the messages call it.
struct Named {
  std::string option;  // "--frames-out"; empty for an input
  std::string path;
  std::string what;  // "the --frames-out file", "the image"
};

// Writing to a character device (/dev/null, a terminal) overwrites nothing.
bool character_device(const std::string& path) {
  // stat() follows links, so a link to /dev/null counts as the device too. A path that does not
  // exist yet is no device.
  struct stat st {};
  return path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The first output that is also an input or an earlier output.
std::string same_file_error(const std::vector<Named>& outputs, const std::vector<Named>& inputs) {
  // A path without an identity is kept here but matches nothing, since both sides must have one to
  // be compared.
  std::vector<std::pair<std::optional<FileIdentity>, const Named*>> seen;
  // "-" is standard output among the outputs; as an input it is no file.
  for (const Named& in : inputs)
    if (!in.path.empty() && in.path != "-" && !character_device(in.path))
      seen.emplace_back(identify(in.path), &in);
  for (const Named& out : outputs) {
    // Devices are left out, so two outputs may both go to /dev/null.
    if (out.path.empty() || character_device(out.path)) continue;
    const std::optional<FileIdentity> id = identify(out.path);
    for (const auto& [other_id, other] : seen)
      if (id && other_id && *id == *other_id)
        return out.option + " " + out.path + ": is also " + other->what +
               "; it would be overwritten";
    // Added after its own comparison, so an output is held against the inputs and the outputs
    // before it, not against itself.
    seen.emplace_back(id, &out);
  }
  return {};
}

std::unique_ptr<OutputFile> open(const std::string& option, const std::string& path) {
  if (path.empty()) return nullptr;
  return std::make_unique<OutputFile>(option, path);
}

}  // namespace

RunOutputs::RunOutputs(const OutputNames& names, const InputNames& inputs) {
  const std::span<const OutputRow> rows = output_rows();
  // One entry per row, empty where there is no companion, so that the second pass can index it
  // like `names`.
  std::vector<std::string> companion_names(rows.size());
  std::vector<Named> outputs;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const OutputRow& row = rows[i];
    const std::string& name = names[i];
    if (name.empty()) continue;
    if (row.destination_error)
      if (std::string e = row.destination_error(name); !e.empty()) throw OutputError{e};
    if (name == "-" && !row.may_use_stdout)
      throw OutputError{std::string(row.option) + " -: cannot go to standard output"};
    outputs.push_back({row.option, name, row.what});
    if (row.companion) {
      companion_names[i] = row.companion(name);
      outputs.push_back({row.option, companion_names[i], row.companion_what});
    }
  }
  const std::vector<Named> read = {{"", inputs.image, "the image"},
                                   {"", inputs.reference, "the --compare reference"}};
  if (std::string e = same_file_error(outputs, read); !e.empty()) throw OutputError{e};
  // Opening waits until every check has passed, so a refused name throws before any output is
  // opened.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    uses_stdout_ = uses_stdout_ || (rows[i].may_use_stdout && names[i] == "-");
    files_.push_back(open(rows[i].option, names[i]));
    companions_.push_back(open(rows[i].option, companion_names[i]));
  }
}

std::vector<OutputFile*> RunOutputs::all() const {
  std::vector<OutputFile*> open;
  for (std::size_t i = 0; i < files_.size(); ++i)
    for (OutputFile* f : {files_[i].get(), companions_[i].get()})
      if (f) open.push_back(f);
  return open;
}

std::string RunOutputs::failure() const {
  for (const OutputFile* f : all())
    if (f->failed()) return f->error();
  return {};
}

std::string RunOutputs::commit() {
  const std::vector<OutputFile*> files = all();
  std::string first;
  // Goes on after a failure so that every file gets closed; the first error is the one reported.
  for (OutputFile* f : files)
    if (std::string e = f->close(); !e.empty() && first.empty()) first = e;
  if (!first.empty()) return first;
  for (OutputFile* f : files)
    if (std::string e = f->commit(); !e.empty()) return e;
  // The renames last once their folders are synchronised: each folder once, whatever its name.
  std::vector<std::optional<FileIdentity>> synced;
  for (const OutputFile* f : files) {
    if (f->folder().empty()) continue;
    const std::optional<FileIdentity> folder = identify(f->folder());
    if (std::find(synced.begin(), synced.end(), folder) != synced.end()) continue;
    if (std::string e = f->sync_folder(); !e.empty()) return e;
    synced.push_back(folder);
  }
  return {};
}

}  // namespace boardsim
