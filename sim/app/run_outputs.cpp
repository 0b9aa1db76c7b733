#include "run_outputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "html/show_page.h"
#include "timeline/timeline.h"
#include "vcd/gtkw_writer.h"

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
  struct stat st {};
  return path != "-" && ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The first output that is also an input or an earlier output.
std::string same_file_error(const std::vector<Named>& outputs, const std::vector<Named>& inputs) {
  std::vector<std::pair<std::optional<FileIdentity>, const Named*>> seen;
  // "-" is standard output among the outputs; as an input it is no file.
  for (const Named& in : inputs)
    if (!in.path.empty() && in.path != "-" && !character_device(in.path))
      seen.emplace_back(identify(in.path), &in);
  for (const Named& out : outputs) {
    if (out.path.empty() || character_device(out.path)) continue;
    const std::optional<FileIdentity> id = identify(out.path);
    for (const auto& [other_id, other] : seen)
      if (id && other_id && *id == *other_id)
        return out.option + " " + out.path + ": is also " + other->what +
               "; it would be overwritten";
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
  if (!names.timeline.empty())
    if (std::string e = timeline::destination_error(names.timeline); !e.empty())
      throw OutputError{e};
  if (!names.html.empty())
    if (std::string e = html::destination_error(names.html); !e.empty()) throw OutputError{e};
  // A VCD that is a stream (a pipe, a device) gets no save file beside it.
  std::string gtkw_name;
  if (!names.vcd.empty() && !is_stream(names.vcd)) {
    gtkw_name = vcd::save_file_path(names.vcd).string();
    if (gtkw_name == names.vcd)
      throw OutputError{names.vcd + ": ends in .gtkw, the name of its GTKWave save file"};
  }
  const std::vector<Named> outputs = {
      {"--frames-out", names.frames, "the --frames-out file"},
      {"--vcd", names.vcd, "the --vcd file"},
      {"--vcd", gtkw_name, "the GTKWave save file of --vcd"},
      {"--timeline", names.timeline, "the --timeline picture"},
      {"--html", names.html, "the --html page"},
      {"--coverage", names.coverage, "the --coverage file"},
      {"--profile", names.profile, "the --profile file"},
  };
  const std::vector<Named> read = {{"", inputs.image, "the image"},
                                   {"", inputs.reference, "the --compare reference"}};
  if (std::string e = same_file_error(outputs, read); !e.empty()) throw OutputError{e};
  uses_stdout_ = names.frames == "-" || names.vcd == "-" || names.coverage == "-";
  frames_ = open("--frames-out", names.frames);
  vcd_ = open("--vcd", names.vcd);
  gtkw_ = open("--vcd", gtkw_name);
  timeline_ = open("--timeline", names.timeline);
  html_ = open("--html", names.html);
  coverage_ = open("--coverage", names.coverage);
  profile_ = open("--profile", names.profile);
}

std::string RunOutputs::failure() const {
  for (const auto* f : {&frames_, &vcd_, &gtkw_, &timeline_, &html_, &coverage_, &profile_})
    if (*f && (*f)->failed()) return (*f)->error();
  return {};
}

std::string RunOutputs::commit() {
  const auto files = {&frames_, &vcd_, &gtkw_, &timeline_, &html_, &coverage_, &profile_};
  std::string first;
  for (const auto* f : files)
    if (*f)
      if (std::string e = (*f)->close(); !e.empty() && first.empty()) first = e;
  if (!first.empty()) return first;
  for (const auto* f : files)
    if (*f)
      if (std::string e = (*f)->commit(); !e.empty()) return e;
  // The renames last once their folders are synchronised: each folder once, whatever its name.
  std::vector<std::optional<FileIdentity>> synced;
  for (const auto* f : files) {
    if (!*f || (*f)->folder().empty()) continue;
    const std::optional<FileIdentity> folder = identify((*f)->folder());
    if (std::find(synced.begin(), synced.end(), folder) != synced.end()) continue;
    if (std::string e = (*f)->sync_folder(); !e.empty()) return e;
    synced.push_back(folder);
  }
  return {};
}

}  // namespace boardsim
