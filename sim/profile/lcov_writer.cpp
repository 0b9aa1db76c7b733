/*
 * Sums a run's block counts into one set of counts per test and prints them as lcov records.
 * write_lcov first fixes the order of the tests, then sends each block's runs through count to the
 * test that test_name picks, and last writes a record for every pair of test and source file. The
 * tables of functions, branches and lines come from the image as well as the run, so code that
 * never ran is listed too.
 */
#include "lcov_writer.h"

#include "line_entries.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <unordered_map>

namespace profile {
namespace {

struct BranchRuns {
  std::uint64_t taken = 0;
  std::uint64_t not_taken = 0;
  bool ran = false;
};

// What one test ran.
struct TestCounts {
  std::unordered_map<std::uint32_t, std::uint64_t> instructions;  // runs by address
  std::map<std::pair<int, int>, std::uint64_t> lines;             // (file, line)
  std::map<std::uint32_t, BranchRuns> branches;                   // by address
};

// Adds up by address, because the same instruction can be counted in several BlockRuns, such as
// those of one block under two effects.
void count(const BlockRuns& r, const LineEntries& entries, TestCounts& t) {
  const sim::Block& b = *r.block;
  for (std::uint32_t k = 0; k < b.count; ++k) t.instructions[b.address[k]] += r.runs_of(k);
  entries.count(r, t.lines);
  if (b.conditional_exit && b.count > 0) {
    BranchRuns& br = t.branches[b.exit_address];
    // Runs cut short are in neither count, so a branch whose block never ran whole keeps ran
    // false.
    br.taken += r.taken;
    br.not_taken += r.not_taken;
    br.ran = br.ran || r.taken + r.not_taken > 0;
  }
}

std::string sanitised(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') c = '_';
  return out;
}

}  // namespace

// Must give the same spelling as the order list in write_lcov, since the result is the key of the
// test's counts; a name missing from that list would be counted but never written.
std::string test_name(const RunProfile& run, int effect, const std::vector<std::string>& effects) {
  if (effect < 0) return "main";
  const std::string& name = run.code().functions()[static_cast<std::size_t>(effect)].name;
  return std::find(effects.begin(), effects.end(), name) != effects.end() ? sanitised(name)
                                                                          : "main";
}

void write_lcov(std::ostream& out, const RunProfile& run, const CoverageOptions& options) {
  const CodeMap& code = run.code();
  const SourceLines& lines = code.lines();
  // Tests in the timeline's order, main first.
  std::vector<std::string> order{"main"};
  // Compares the sanitised names: effects a-b and a_b both become a_b and share one test, and an
  // effect that sanitises to main joins the rest of the run.
  for (const std::string& e : options.effects)
    if (std::find(order.begin(), order.end(), sanitised(e)) == order.end())
      order.push_back(sanitised(e));
  std::map<std::string, TestCounts> tests;
  for (const std::string& name : order) tests[name];
  std::map<std::uint32_t, SourceLine> branches;  // every conditional branch, run or not
  for (const Branch& b : code.branches()) branches[b.address] = b.line;
  const std::vector<const BlockRuns*> runs = run.block_runs();
  const LineEntries entries(runs, lines);
  for (const BlockRuns* r : runs) {
    count(*r, entries, tests[test_name(run, r->effect, options.effects)]);
    // Adds branches that ran but that the code map does not list. try_emplace leaves those already
    // there as they are.
    if (r->block->conditional_exit && r->block->count > 0)
      branches.try_emplace(r->block->exit_address, lines.at(r->block->exit_address));
  }

  // Source files by their path as written.
  std::vector<int> files(lines.files().size());
  // Sorts file numbers rather than paths, because functions, branches and lines refer to their
  // file by its index in lines.files().
  for (std::size_t i = 0; i < files.size(); ++i) files[i] = static_cast<int>(i);
  std::vector<std::string> paths;
  for (const std::string& f : lines.files()) paths.push_back(map_source_path(f, options.prefixes));
  std::sort(files.begin(), files.end(), [&](int a, int b) {
    return paths[static_cast<std::size_t>(a)] < paths[static_cast<std::size_t>(b)];
  });

  // Each test goes through the same functions, branches and lines, so the totals found for a file
  // agree between tests and only the hits differ.
  for (const std::string& name : order) {
    const TestCounts& t = tests[name];
    for (const int file : files) {
      out << "TN:" << name << "\nSF:" << paths[static_cast<std::size_t>(file)] << '\n';
      std::vector<const Function*> functions;
      for (const Function& f : code.functions())
        if (f.size > 0 && f.line.file == file) functions.push_back(&f);
      // Functions on the same line keep their order from the code map, which makes the output
      // repeatable.
      std::stable_sort(
          functions.begin(), functions.end(),
          [](const Function* a, const Function* b) { return a->line.line < b->line.line; });
      std::size_t hit = 0;
      for (const Function* f : functions) out << "FN:" << f->line.line << ',' << f->name << '\n';
      for (const Function* f : functions) {
        // The entry count is the runs of the function's first instruction, so a jump back to that
        // instruction counts as well.
        const auto it = t.instructions.find(f->address);
        const std::uint64_t n = it == t.instructions.end() ? 0 : it->second;
        hit += n > 0;
        out << "FNDA:" << n << ',' << f->name << '\n';
      }
      out << "FNF:" << functions.size() << "\nFNH:" << hit << '\n';

      std::vector<std::pair<int, std::uint32_t>> in_file;  // (line, address)
      for (const auto& [address, l] : branches)
        if (l.file == file) in_file.emplace_back(l.line, address);
      std::sort(in_file.begin(), in_file.end());
      std::size_t branch_hit = 0;
      for (const auto& [line, address] : in_file) {
        const auto it = t.branches.find(address);
        const bool ran = it != t.branches.end() && it->second.ran;
        const std::uint64_t outcomes[2] = {ran ? it->second.taken : 0,
                                           ran ? it->second.not_taken : 0};
        for (int k = 0; k < 2; ++k) {
          out << "BRDA:" << line << ',' << address << ',' << k << ',';
          if (ran)
            out << outcomes[k];
          else
            out << '-';
          out << '\n';
          branch_hit += outcomes[k] > 0;
        }
      }
      out << "BRF:" << 2 * in_file.size() << "\nBRH:" << branch_hit << '\n';

      std::size_t found = 0, lines_hit = 0;
      for (const SourceLine& l : lines.lines_with_code()) {
        if (l.file != file) continue;
        // A line with code but no count is written with 0, which marks it as not covered instead
        // of leaving it out.
        const auto it = t.lines.find({l.file, l.line});
        const std::uint64_t n = it == t.lines.end() ? 0 : it->second;
        ++found;
        lines_hit += n > 0;
        out << "DA:" << l.line << ',' << n << '\n';
      }
      out << "LF:" << found << "\nLH:" << lines_hit << "\nend_of_record\n";
    }
  }
}

}  // namespace profile
