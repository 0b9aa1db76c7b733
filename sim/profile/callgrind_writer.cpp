/*
 * Writes a finished or running profile as callgrind text, after regrouping it in two ways. Block
 * runs are spread over their instructions to give self costs by function and source line, and the
 * call tree is flattened into caller and callee pairs. The output then goes function by function,
 * self costs first and calls after them, with file switches written where the source file changes.
 */
#include "profile/callgrind_writer.h"

#include <functional>
#include <map>
#include <tuple>

namespace profile {
namespace {

constexpr const char* kNoFile = "???";

struct Call {
  std::uint64_t count = 0;
  Cost cost;
};

// Names written once, then by number ("fl=(2)"), as the format's compression has it.
class Names {
 public:
  // The size is read before the insertion, so numbers start at 1: "main" gives "(1) main" the
  // first time and "(1)" after that. Files and functions use separate instances and so have
  // separate numbering.
  std::string operator()(const std::string& name) {
    auto [it, added] = ids_.try_emplace(name, ids_.size() + 1);
    const std::string id = "(" + std::to_string(it->second) + ")";
    return added ? id + " " + name : id;
  }

 private:
  std::map<std::string, std::size_t> ids_;
};

void add(Cost& c, Cost more) {
  c.cycles += more.cycles;
  c.instructions += more.instructions;
}

}  // namespace

void write_callgrind(std::ostream& out, const RunProfile& run, const CallgrindOptions& options) {
  const CodeMap& code = run.code();
  const SourceLines& lines = code.lines();
  const auto file_name = [&](int file) {
    return file < 0
               ? std::string(kNoFile)
               : map_source_path(lines.files()[static_cast<std::size_t>(file)], options.prefixes);
  };

  // Self costs: function -> (file, line) -> cost.
  std::map<int, std::map<std::pair<int, int>, Cost>> self;
  for (const BlockRuns* r : run.block_runs()) {
    const sim::Block& b = *r->block;
    for (std::uint32_t k = 0; k < b.count; ++k) {
      const int f = code.function_at(b.address[k]);
      const SourceLine l = lines.at(b.address[k]);
      // An instruction that no symbol covers is charged to the function of its block. The const
      // function_at used here reports -1 and adds no function.
      add(self[f >= 0 ? f : r->function][{l.file, l.line}], r->cost_of(k));
    }
  }
  // Calls: caller -> (call site, callee) -> count and inclusive cost, over every stack.
  std::map<int, std::map<std::pair<std::uint32_t, int>, Call>> calls;
  if (const CallNode* root = run.root()) {
    const std::function<void(const CallNode&)> visit = [&](const CallNode& node) {
      for (const auto& child : node.children) {
        // The same call site and callee can occur under several stacks; their counts and costs are
        // summed here.
        Call& c = calls[node.function][{child->call_site, child->function}];
        c.count += child->calls;
        add(c.cost, run.inclusive(*child));
        visit(*child);
      }
      self[node.function];  // a function that only calls still has its block
    };
    visit(*root);
  }

  const Cost total = run.total();
  out << "# callgrind format\nversion: 1\ncreator: boardsim\n";
  out << "cmd: " << options.command << "\npositions: line\nevents: Cycles Instructions\n";
  out << "summary: " << total.cycles << ' ' << total.instructions << "\n\n";
  Names files, functions;
  for (const auto& [f, costs] : self) {
    const Function& fn = code.functions()[static_cast<std::size_t>(f)];
    const int home = fn.line.file >= 0 ? fn.line.file
                     : costs.empty()   ? -1
                                       : costs.begin()->first.first;
    out << "fl=" << files(file_name(home)) << "\nfn=" << functions(fn.name) << '\n';
    int current = home;
    // Cost lines carry no file name, so a reader takes them to lie in the file named last. The
    // costs are sorted by file, which keeps the switches few.
    const auto in_file = [&](int file) {
      if (file == current) return;
      out << "fi=" << files(file_name(file)) << '\n';
      current = file;
    };
    for (const auto& [where, c] : costs) {
      in_file(where.first);
      out << where.second << ' ' << c.cycles << ' ' << c.instructions << '\n';
    }
    if (auto it = calls.find(f); it != calls.end()) {
      for (const auto& [key, call] : it->second) {
        const Function& callee = code.functions()[static_cast<std::size_t>(key.second)];
        const SourceLine site = lines.at(key.first);
        in_file(site.file);
        out << "cfi=" << files(file_name(callee.line.file)) << "\ncfn=" << functions(callee.name)
            << '\n';
        out << "calls=" << call.count << ' ' << callee.line.line << '\n';
        out << site.line << ' ' << call.cost.cycles << ' ' << call.cost.instructions << '\n';
      }
    }
    out << '\n';
  }
  out << "totals: " << total.cycles << ' ' << total.instructions << '\n';
}

}  // namespace profile
