// boardsim's outputs, on the real program: each row a hostile way to name or feed an output and the
// one outcome it gets. A refused or failed run leaves every file as it was; a run that succeeds
// leaves every output whole, and on the disk; nothing temporary stays behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "images.h"
#include "output_checks.h"
#include "scratch_dir.h"
#include "synthetic_image.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_text;

using Check = std::function<bool(const std::string& path)>;

struct Row {
  const char* name;
  std::string command;  // for bash: $B is boardsim --batch, $D the scratch folder
  int status;
  std::string err;  // the one line on stderr ($D as above); empty: not checked as one line
  std::vector<std::string> unchanged = {};                // in $D: the bytes they had before
  std::vector<std::pair<std::string, Check>> whole = {};  // in $D: written and whole
  std::vector<std::string> absent = {};                   // in $D, or absolute: not there after
};

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string image = test_support::image_path("trio-effects");
    ASSERT_TRUE(fs::exists(image)) << image << " is not built";
    fs::copy_file(image, path("fw.elf"));
    fs::copy_file(image, path("fw.gtkw"));  // an image whose name is another output's save file
    fs::create_directory(path("sub"));
    fs::create_symlink("/dev/full", path("full.png"));
    fs::create_symlink("/dev/full", path("full.html"));
    fs::create_symlink("/dev/full", path("full.callgrind"));
    for (const char* name : {"old.jsonl", "old.vcd", "old.gtkw", "old.png", "old.svg", "old.html",
                             "old.info", "old.callgrind"})
      std::ofstream(path(name)) << "what was here before " << name << "\n";
    std::ofstream(path("bad.json")) << "this is not JSON\n";
    const auto faulting =
        sim_test::Code().movw(1, 0).movt(1, 0x3000).h(0x6808).branch_to_self();  // ldr from
                                                                                 // 0x30000000
    const auto bytes = sim_test::elf_file(sim_test::flash_bytes(faulting));
    std::ofstream(path("fault.elf"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ASSERT_EQ(shell("$B --frames 5 --frames-out $D/ref.jsonl $D/fw.elf").status, 0);
  }

  std::string path(const std::string& name) const { return scratch_.path(name); }
  std::string expand(std::string text) const {
    for (std::size_t at; (at = text.find("$D")) != std::string::npos;)
      text.replace(at, 2, dir_.string());
    return text;
  }
  test_support::ShellResult shell(const std::string& command) {
    return test_support::run_shell(
        "B='" + std::string(BOARDSIM) + " --batch'; D='" + dir_.string() + "'; " + command, dir_);
  }

  test_support::ScratchDir scratch_{"boardsim_outputs_test"};
  const fs::path& dir_ = scratch_.dir();
};

bool jsonl(const std::string& p) { return test_support::jsonl_whole(read_text(p)); }
bool vcd(const std::string& p) { return test_support::vcd_whole(read_text(p)); }
bool page(const std::string& p) { return test_support::page_whole(read_text(p)); }
bool png(const std::string& p) { return test_support::png_opens(p); }
bool tracefile(const std::string& p) {
  const std::string text = read_text(p);
  return text.rfind("TN:", 0) == 0 && text.ends_with("\nend_of_record\n");
}
bool callgrind(const std::string& p) {
  const std::string text = read_text(p);
  return text.rfind("# callgrind format\n", 0) == 0 && text.find("\ntotals: ") != std::string::npos;
}
bool linked_jsonl(const std::string& p) { return fs::is_symlink(p) && jsonl(p); }
bool save_file(const std::string& p) { return read_text(p).rfind("[*] GTKWave save file", 0) == 0; }
bool says_no_frame(const std::string& p) {
  const std::string svg = read_text(p);
  return svg.find("no grayscale frame latched") != std::string::npos && svg.size() > 8 &&
         svg.compare(svg.size() - 7, 7, "</svg>\n") == 0;
}

TEST_F(Outputs, EveryWayOfGoingWrongGetsItsOneOutcome) {
  const std::string all_old =
      "--frames-out $D/old.jsonl --vcd $D/old.vcd --timeline $D/old.png --html $D/old.html "
      "--coverage $D/old.info --profile $D/old.callgrind";
  const std::vector<std::string> old = {"old.jsonl", "old.vcd",  "old.gtkw",     "old.png",
                                        "old.html",  "old.info", "old.callgrind"};
  const Row rows[] = {
      {"an output on the image",
       "$B --frames 5 --frames-out $D/fw.elf $D/fw.elf",
       2,
       "boardsim: --frames-out $D/fw.elf: is also the image; it would be overwritten",
       {"fw.elf"}},
      {"a save file on the image",
       "$B --frames 5 --vcd $D/fw.vcd $D/fw.gtkw",
       2,
       "boardsim: --vcd $D/fw.gtkw: is also the image; it would be overwritten",
       {"fw.gtkw"},
       {},
       {"fw.vcd"}},
      {"one file under two names",
       "$B --frames 5 --frames-out $D/old.jsonl --vcd $D/./old.jsonl $D/fw.elf",
       2,
       "boardsim: --vcd $D/./old.jsonl: is also the --frames-out file; it would be overwritten",
       {"old.jsonl"}},
      {"a new file under two names",
       "$B --frames 5 --frames-out $D/new.jsonl --vcd $D/sub/../new.jsonl $D/fw.elf",
       2,
       "boardsim: --vcd $D/sub/../new.jsonl: is also the --frames-out file; it would be "
       "overwritten",
       {},
       {},
       {"new.jsonl"}},
      {"an output on the reference, by a hard link",
       "ln $D/ref.jsonl $D/link.jsonl && $B --frames 5 --compare $D/ref.jsonl --frames-out "
       "$D/link.jsonl $D/fw.elf",
       2,
       "boardsim: --frames-out $D/link.jsonl: is also the --compare reference; it would be "
       "overwritten",
       {"ref.jsonl"}},
      {"an output on another's save file",
       "$B --frames 5 --frames-out $D/old.gtkw --vcd $D/old.vcd $D/fw.elf",
       2,
       "boardsim: --vcd $D/old.gtkw: is also the --frames-out file; it would be overwritten",
       {"old.gtkw", "old.vcd"}},
      {"a profile on the coverage file's name",
       "$B --frames 5 --coverage $D/old.callgrind --profile $D/old.callgrind $D/fw.elf",
       2,
       "boardsim: --profile $D/old.callgrind: is also the --coverage file; it would be "
       "overwritten",
       {"old.callgrind"}},
      {"an empty name", "$B --frames 5 --html '' $D/fw.elf", 2,
       "boardsim: --html: needs a file name"},
      {"a folder that is not there",
       "$B --frames 5 --frames-out $D/nowhere/f.jsonl --html $D/old.html $D/fw.elf",
       2,
       "boardsim: --frames-out $D/nowhere/f.jsonl: No such file or directory",
       {"old.html"}},
      // A full device, written by each writer in its own way: the frames during the run, the dump
      // during the run and at its end, the page and the picture at the end.
      {"frames on a full device",
       "$B --frames 500 --frames-out /dev/full --html $D/old.html $D/fw.elf",
       2,
       "boardsim: --frames-out /dev/full: No space left on device",
       {"old.html"}},
      {"a dump on a full device",
       "$B --frames 5 --vcd /dev/full --frames-out $D/old.jsonl $D/fw.elf",
       2,
       "boardsim: --vcd /dev/full: No space left on device",
       {"old.jsonl"}},
      {"a page on a full device",
       "$B --frames 5 --html $D/full.html --frames-out $D/old.jsonl $D/fw.elf",
       2,
       "boardsim: --html $D/full.html: No space left on device",
       {"old.jsonl"}},
      {"a profile on a full device",
       "$B --frames 5 --profile $D/full.callgrind --coverage $D/old.info $D/fw.elf",
       2,
       "boardsim: --profile $D/full.callgrind: No space left on device",
       {"old.info"}},
      {"coverage and a profile when another output fails during the run",
       "$B --frames 500 --frames-out /dev/full --coverage $D/old.info --profile $D/old.callgrind "
       "$D/fw.elf",
       2,
       "boardsim: --frames-out /dev/full: No space left on device",
       {"old.info", "old.callgrind"}},
      {"a picture on a full device",
       "$B --frames 5 --timeline $D/full.png --frames-out $D/old.jsonl $D/fw.elf",
       2,
       "boardsim: --timeline $D/full.png: No space left on device",
       {"old.jsonl"}},
      // A file-size limit (ulimit -f, in KiB) is a write that fails, not the signal that would
      // end the process without a word.
      {"a file-size limit",
       "ulimit -f 20; $B --frames 500 --frames-out $D/old.jsonl --html $D/old.html $D/fw.elf",
       2,
       "boardsim: --frames-out $D/old.jsonl: File too large",
       {"old.jsonl", "old.html"}},
      {"an output without write permission",
       "chmod 444 $D/old.info; $B --frames 5 --coverage $D/old.info --frames-out $D/new.jsonl "
       "$D/fw.elf; s=$?; chmod 644 $D/old.info; exit $s",
       2,
       "boardsim: --coverage $D/old.info: Permission denied",
       {"old.info"},
       {},
       {"new.jsonl"}},
      // --html keeps its frames in the temporary folder: one that cannot is told before the run.
      {"a temporary folder that is not there",
       "TMPDIR=$D/nowhere $B --frames 5 --html $D/old.html --frames-out $D/old.jsonl $D/fw.elf",
       2,
       "boardsim: --html $D/old.html: the temporary folder $D/nowhere cannot keep the frames: No "
       "such file or directory",
       {"old.html", "old.jsonl"}},
      {"a reference that is not JSON, after every output was opened",
       "$B --frames 5 " + all_old + " --compare $D/bad.json $D/fw.elf", 2, "", old},
      {"the summary on a full standard output",
       "$B --frames 5 --frames-out $D/f.jsonl $D/fw.elf > /dev/full",
       2,
       "boardsim: standard output: No space left on device",
       {},
       {{"f.jsonl", jsonl}}},
      {"frames into a pipe closed early",
       "$B --frames 3000 --frames-out - $D/fw.elf | head -c 1 > /dev/null; exit ${PIPESTATUS[0]}",
       2, "boardsim: --frames-out -: Broken pipe"},
      // Streams are written directly and get no save file beside them.
      {"pipes",
       "mkfifo $D/frames.fifo $D/vcd.fifo; gzip < $D/frames.fifo > $D/log.gz & cat < $D/vcd.fifo > "
       "$D/piped.vcd & "
       "$B --frames 5 --frames-out $D/frames.fifo --vcd $D/vcd.fifo $D/fw.elf > /dev/null; s=$?; "
       "wait; "
       "gzip -dc $D/log.gz > $D/log.jsonl; exit $s",
       0,
       "",
       {},
       {{"log.jsonl", jsonl}, {"piped.vcd", vcd}},
       {"vcd.gtkw"}},
      {"a dump to /dev/null",
       "$B --frames 5 --vcd /dev/null $D/fw.elf > /dev/null",
       0,
       "",
       {},
       {},
       {"/dev/null.gtkw"}},
      {"frames to standard output, the summary to standard error",
       "$B --frames 5 --frames-out - $D/fw.elf > $D/std.jsonl 2> /dev/null",
       0,
       "",
       {},
       {{"std.jsonl", jsonl}}},
      {"coverage to standard output, the summary to standard error",
       "$B --frames 5 --coverage - $D/fw.elf > $D/std.info 2> /dev/null",
       0,
       "",
       {},
       {{"std.info", tracefile}}},
      // Done right: every old file replaced by a whole new one.
      {"every output over an old one",
       "$B --frames 5 " + all_old + " $D/fw.elf > /dev/null",
       0,
       "",
       {},
       {{"old.jsonl", jsonl},
        {"old.vcd", vcd},
        {"old.gtkw", save_file},
        {"old.png", png},
        {"old.html", page},
        {"old.info", tracefile},
        {"old.callgrind", callgrind}}},
      // Through a link that points at no file yet, the file is made where it points; the link stays.
      {"a link to a file not there yet",
       "ln -s sub/made.jsonl $D/dangling.jsonl && $B --frames 5 --frames-out $D/dangling.jsonl "
       "$D/fw.elf > /dev/null",
       0,
       "",
       {},
       {{"sub/made.jsonl", jsonl}, {"dangling.jsonl", linked_jsonl}}},
      {"a link to a file not there yet, and that file",
       "ln -s sub/made.jsonl $D/dangling.jsonl && $B --frames 5 --frames-out $D/dangling.jsonl "
       "--vcd $D/sub/made.jsonl $D/fw.elf",
       2,
       "boardsim: --vcd $D/sub/made.jsonl: is also the --frames-out file; it would be overwritten",
       {},
       {},
       {"sub/made.jsonl"}},
      // The run's status stands when its picture has nothing to draw; the picture says why.
      {"a fault before any frame, with a picture",
       "$B --board trio --timeline $D/old.svg $D/fault.elf > /dev/null",
       3,
       "boardsim: $D/fault.elf: firmware fault: read from unmapped memory at 0x30000000 (4 bytes) "
       "at PC 0x00000108 "
       "(0x00000108)",
       {},
       {{"old.svg", says_no_frame}}},
  };
  std::vector<Row> all(std::begin(rows), std::end(rows));
  // A full and a read-only temporary folder, each a small file system of its own, where user
  // namespaces let the test mount one.
  if (shell("unshare -rm true").status == 0) {
    const std::string in_tmpfs =
        "mkdir -p $D/small; unshare -rm bash -c \"mount -t tmpfs -o size=16k tmpfs $D/small && ";
    all.push_back({"a full temporary folder",
                   in_tmpfs + "head -c 16384 /dev/zero > $D/small/fill; TMPDIR=$D/small $B "
                              "--frames 5 --html $D/old.html $D/fw.elf\"",
                   2,
                   "boardsim: --html $D/old.html: the temporary folder $D/small cannot keep the "
                   "frames: No space left on device",
                   {"old.html"}});
    all.push_back({"a temporary folder that fills during the run",
                   "mkdir -p $D/small; unshare -rm bash -c \"mount -t tmpfs -o size=64k tmpfs "
                   "$D/small && TMPDIR=$D/small $B --frames 3000 --html $D/old.html $D/fw.elf\"",
                   2,
                   "boardsim: --html $D/old.html: the temporary folder $D/small cannot keep the "
                   "frames: No space left on device",
                   {"old.html"}});
    all.push_back({"a read-only temporary folder",
                   in_tmpfs + "mount -o remount,ro $D/small && TMPDIR=$D/small $B --frames 5 "
                              "--html $D/old.html $D/fw.elf\"",
                   2,
                   "boardsim: --html $D/old.html: the temporary folder $D/small cannot keep the "
                   "frames: Read-only file system",
                   {"old.html"}});
  } else {
    std::cout << "no user namespaces here: a full and a read-only temporary folder not tried\n";
  }
  for (const Row& row : all) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> before;
    for (const std::string& name : row.unchanged) before.push_back(read_text(path(name)));
    const test_support::ShellResult r = shell(row.command);
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    if (!row.err.empty()) {
      EXPECT_EQ(r.err, expand(row.err) + "\n");
    } else if (row.status == 2) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    for (std::size_t i = 0; i < row.unchanged.size(); ++i)
      EXPECT_EQ(read_text(path(row.unchanged[i])), before[i]) << row.unchanged[i] << " was changed";
    for (const auto& [name, check] : row.whole)
      EXPECT_TRUE(check(path(name))) << name << " is not whole";
    for (const std::string& name : row.absent)
      EXPECT_FALSE(fs::exists(name[0] == '/' ? name : path(name))) << name << " is there";
    EXPECT_EQ(test_support::leftovers(dir_), std::vector<std::string>{}) << "temporary files left";
    for (const char* name :
         {"new.jsonl", "link.jsonl", "fw.vcd", "std.info", "dangling.jsonl", "sub/made.jsonl"})
      fs::remove(path(name));
  }
}

// What makes a completed output last, seen by a library preloaded into boardsim that notes each
// fsync and rename: every file is synchronised before it is renamed into place, and each folder
// once after the renames; a device, a pipe and standard output are not synchronised at all. A sync
// that fails is a write that failed: status 2, one line naming the option.
TEST_F(Outputs, EveryCompletedOutputIsMadeDurable) {
  const struct {
    const char* name;
    std::string command;  // as in the table above
    std::string fail;     // the fsync of what matches this pattern ($D as above) fails
    int status;
    std::string err;                  // the one line on stderr; empty: none
    std::vector<std::string> synced;  // the probe's lines; a temporary file is .NAME.*
    std::vector<std::string> unchanged = {};
    std::vector<std::pair<std::string, Check>> whole = {};
  } rows[] = {
      {"files in two folders",
       "$B --frames 5 --frames-out $D/old.jsonl --vcd $D/sub/s.vcd --html $D/sub/p.html $D/fw.elf "
       "> /dev/null",
       "",
       0,
       "",
       {"fsync $D/.old.jsonl.*", "fsync $D/sub/.s.vcd.*", "fsync $D/sub/.s.gtkw.*",
        "fsync $D/sub/.p.html.*", "rename $D/.old.jsonl.* $D/old.jsonl",
        "rename $D/sub/.s.vcd.* $D/sub/s.vcd", "rename $D/sub/.s.gtkw.* $D/sub/s.gtkw",
        "rename $D/sub/.p.html.* $D/sub/p.html", "fsync $D", "fsync $D/sub"},
       {},
       {{"old.jsonl", jsonl}, {"sub/s.vcd", vcd}, {"sub/p.html", page}}},
      {"a device, a pipe and standard output",
       "$B --frames 5 --vcd /dev/null --frames-out >(cat > /dev/null) --coverage - $D/fw.elf "
       "> /dev/null 2>&1",
       "",
       0,
       "",
       {}},
      {"a file that cannot be synchronised",
       "$B --frames 5 --frames-out $D/old.jsonl --html $D/old.html $D/fw.elf",
       "$D/.old.jsonl.*",
       2,
       "boardsim: --frames-out $D/old.jsonl: Input/output error",
       {"fsync $D/.old.jsonl.*", "fsync $D/.old.html.*"},
       {"old.jsonl", "old.html"}},
      {"a folder that cannot be synchronised",
       "$B --frames 5 --frames-out $D/old.jsonl --vcd $D/sub/s.vcd $D/fw.elf",
       "$D/sub",
       2,
       "boardsim: --vcd $D/sub/s.vcd: Input/output error",
       {"fsync $D/.old.jsonl.*", "fsync $D/sub/.s.vcd.*", "fsync $D/sub/.s.gtkw.*",
        "rename $D/.old.jsonl.* $D/old.jsonl", "rename $D/sub/.s.vcd.* $D/sub/s.vcd",
        "rename $D/sub/.s.gtkw.* $D/sub/s.gtkw", "fsync $D", "fsync $D/sub"},
       {},
       {{"old.jsonl", jsonl}, {"sub/s.vcd", vcd}}},
  };
  // The probe sees real paths; the temporary files' random ends are left out.
  const std::string real_dir = fs::canonical(dir_).string();
  const auto seen = [&](const std::string& log) {
    std::vector<std::string> lines;
    for (const std::string& line : test_support::read_lines(log)) {
      std::istringstream words(line);
      std::string l;
      for (std::string w; words >> w;) {
        for (const std::string& d : {real_dir, dir_.string()})
          if (w.rfind(d, 0) == 0) w.replace(0, d.size(), "$D");
        // ".NAME.HOSTID-PID.XXXXXX", a temporary name
        w = std::regex_replace(w, std::regex("/(\\.[^/]*\\.)[0-9a-f]{8}-[0-9]+\\.[A-Za-z0-9]{6}$"),
                               "/$1*");
        l += (l.empty() ? "" : " ") + w;
      }
      lines.push_back(l);
    }
    return lines;
  };
  const std::string log = path("probe.log");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> before;
    for (const std::string& name : row.unchanged) before.push_back(read_text(path(name)));
    std::string fail = row.fail;
    if (const std::size_t at = fail.find("$D"); at != std::string::npos)
      fail.replace(at, 2, real_dir);
    const test_support::ShellResult r =
        shell("export FSYNC_PROBE_LOG='" + log + "' FSYNC_PROBE_FAIL='" + fail +
              "'; B=\"env LD_PRELOAD=" + FSYNC_PROBE +
              " ASAN_OPTIONS=verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS} $B\"; " +
              row.command);
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    EXPECT_EQ(r.err, row.err.empty() ? "" : expand(row.err) + "\n");
    EXPECT_EQ(seen(log), row.synced);
    for (std::size_t i = 0; i < row.unchanged.size(); ++i)
      EXPECT_EQ(read_text(path(row.unchanged[i])), before[i]) << row.unchanged[i] << " was changed";
    for (const auto& [name, check] : row.whole)
      EXPECT_TRUE(check(path(name))) << name << " is not whole";
    EXPECT_EQ(test_support::leftovers(dir_), std::vector<std::string>{}) << "temporary files left";
    fs::remove(log);
  }
}

// An effect named with control characters and bytes that are not UTF-8 (the image's own name,
// patched in place): every output is still valid in its format, and the summary shows the name
// escaped and cut, in its column.
TEST_F(Outputs, NamesFromTheImageAreTextInEveryOutput) {
  std::string elf = read_text(path("fw.elf"));
  const std::string name = std::string("\0breath_fresh_Red\0", 18);
  std::string hostile = std::string("\x1b\x07\n\xff", 4);
  hostile = hostile + hostile + hostile + hostile;
  std::size_t patched = 0;
  for (std::size_t at; (at = elf.find(name)) != std::string::npos; ++patched)
    elf.replace(at + 1, 16, hostile);
  ASSERT_GT(patched, 0u);
  std::ofstream(path("names.elf"), std::ios::binary) << elf;

  for (const char* picture : {"names.svg", "names.png"}) {
    SCOPED_TRACE(picture);
    const auto r = shell(
        std::string(
            "$B --frames 20 --frames-out $D/names.jsonl --html $D/names.html --timeline $D/") +
        picture + " $D/names.elf");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(jsonl(path("names.jsonl")));
    EXPECT_TRUE(page(path("names.html")));
    if (picture == std::string("names.png")) {
      EXPECT_TRUE(png(path(picture)));
    } else {
      EXPECT_TRUE(test_support::xml_well_formed(path(picture), dir_));
    }

    EXPECT_EQ(r.out.find_first_of(std::string("\x1b\x07", 2)), std::string::npos)
        << "raw control characters";
    const std::size_t at = r.out.find("  \\x1b\\x07\\x0a");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    const std::size_t dc = r.out.find("  SendDCData");
    const std::string dc_line = r.out.substr(dc, r.out.find('\n', dc) - dc);
    const auto characters = [](const std::string& s) {
      return std::count_if(s.begin(), s.end(),
                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };
    EXPECT_NE(line.find("... "), std::string::npos) << line;
    EXPECT_EQ(characters(line), characters(dc_line)) << line << "\n" << dc_line;
  }
}

}  // namespace
