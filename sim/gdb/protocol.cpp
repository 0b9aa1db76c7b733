#include "gdb/protocol.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "hex.h"
#include "gdb/target_xml.h"

namespace gdb {
namespace {

const std::string kOk = "OK";
const std::string kBadArgument = "E01";
const std::string kRefused = "E02";

constexpr std::uint32_t kXpsrRegnum = 25;
// Memory replies are hex, two characters a byte, and must fit a packet with its framing.
constexpr std::size_t kMaxMemoryBytes = (kPacketSize - 4) / 2;

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Splits "a<sep>b" at the first `sep`; nullopt when `sep` is absent.
std::optional<std::pair<std::string_view, std::string_view>> split(std::string_view s, char sep) {
  auto pos = s.find(sep);
  if (pos == std::string_view::npos) return std::nullopt;
  return std::pair{s.substr(0, pos), s.substr(pos + 1)};
}

// "addr,length" as two hex numbers.
std::optional<std::pair<std::uint32_t, std::uint32_t>> address_and_length(std::string_view s) {
  auto parts = split(s, ',');
  if (!parts) return std::nullopt;
  auto address = parse_hex_u32(parts->first);
  auto length = parse_hex_u32(parts->second);
  if (!address || !length) return std::nullopt;
  return std::pair{*address, *length};
}

// Register number of the protocol to DebugTarget index.
std::optional<int> register_index(std::uint32_t regnum) {
  if (regnum < kXpsrIndex) return static_cast<int>(regnum);
  if (regnum == kXpsrRegnum) return kXpsrIndex;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> Protocol::handle_packet(std::string_view payload) {
  if (payload.empty()) return std::string{};
  const std::string_view args = payload.substr(1);
  switch (payload[0]) {
    case '?':
      return last_stop_;
    case 'g':
      return args.empty() ? read_all_registers() : kBadArgument;
    case 'G':
      if (std::string why = target_.write_refusal(); !why.empty()) return refused(why);
      return write_all_registers(args);
    case 'p':
      return read_register(args);
    case 'P':
      if (std::string why = target_.write_refusal(); !why.empty()) return refused(why);
      return write_register(args);
    case 'm':
      return read_memory(args);
    case 'M':
    case 'X':
      // gdb probes X support with a zero-length write, which is not a write.
      if (std::string why = target_.write_refusal(); !why.empty() && args.find(",0:") == std::string_view::npos) {
        target_.tell_refusal("memory write at 0x" + std::string(args.substr(0, args.find(','))));
        return refused(why);
      }
      return write_memory(args, payload[0] == 'X');
    case 'b':
      return reverse(args);
    case 'c':
      return resume(false, args);
    case 's':
      return resume(true, args);
    case 'C':
    case 'S': {
      // "Csig[;addr]": the signal is meaningless here; resume as c/s would.
      auto semicolon = args.find(';');
      if (!parse_hex_u32(args.substr(0, semicolon))) return kBadArgument;
      std::string_view address = semicolon == std::string_view::npos ? "" : args.substr(semicolon + 1);
      return resume(payload[0] == 'S', address);
    }
    case 'Z':
      return breakpoint(args, true);
    case 'z':
      return breakpoint(args, false);
    case 'H':
    case 'T':  // one thread, always alive and always selected
      return kOk;
    case 'D':
      end_ = End::kDetached;
      return kOk;
    case 'k':
      end_ = End::kKilled;
      return std::nullopt;
    case 'q':
      return query(payload);
    case 'v':
      return v_packet(payload);
    default:
      return std::string{};
  }
}

std::string Protocol::stop_reply(StopReason reason) {
  switch (reason) {
    case StopReason::kWatchpoint:
      if (const auto hit = target_.watch_hit()) {
        static constexpr const char* kNames[] = {"watch", "rwatch", "awatch"};
        static constexpr char kDigits[] = "0123456789abcdef";
        std::string address;
        for (std::uint32_t v = hit->address;; v >>= 4) {
          address.insert(address.begin(), kDigits[v & 0xf]);
          if (v < 16) break;
        }
        return std::string("T05") + kNames[static_cast<int>(hit->kind)] + ":" + address + ";";
      }
      return "S05";
    case StopReason::kBreakpoint:
    case StopReason::kStep:
    case StopReason::kLimit:
      return "S05";  // SIGTRAP
    case StopReason::kReplayBegin:
      return "T05replaylog:begin;";
    case StopReason::kInterrupt:
      return "S02";  // SIGINT
    case StopReason::kFault:
      return "S0b";  // SIGSEGV
    case StopReason::kExited:
      return "W00";
  }
  return "S05";
}

std::string Protocol::resume(bool step, std::string_view address) {
  if (!address.empty()) {
    auto pc = parse_hex_u32(address);
    if (!pc) return kBadArgument;
    if (std::string why = target_.write_refusal(); !why.empty()) return refused(why);
    target_.write_register(15, *pc);
  }
  // gdb takes an Arm watchpoint to stop before the access and steps over the accessing instruction
  // before it reports the hit. The target stops after it, as the core's own watchpoints do: that
  // first step is the one already taken.
  if (step && step_taken_) {
    step_taken_ = false;
    last_stop_ = "S05";
    return last_stop_;
  }
  StopReason reason = step ? target_.step() : target_.resume(interrupt_requested_);
  tell(target_.stop_note());
  step_taken_ = reason == StopReason::kWatchpoint;
  last_stop_ = stop_reply(reason);
  return last_stop_;
}

// "bs" and "bc": one instruction back, back to the most recent breakpoint or watchpoint hit.
std::string Protocol::reverse(std::string_view args) {
  if ((args != "s" && args != "c") || !target_.features().reverse) return std::string{};
  const auto reason = args == "s" ? target_.reverse_step(interrupt_requested_)
                                    : target_.reverse_continue(interrupt_requested_);
  if (!reason) return std::string{};
  step_taken_ = false;  // gdb steps backwards over a watchpoint's access: that one runs
  tell(target_.stop_note());
  last_stop_ = stop_reply(*reason);
  return last_stop_;
}

// "E." and a text is the error reply gdb shows as it is.
std::string Protocol::refused(const std::string& why) { return "E." + why; }

std::string Protocol::read_all_registers() {
  std::string out;
  out.reserve(kRegisterCount * 8);
  for (int i = 0; i < kRegisterCount; ++i) {
    std::uint32_t value = target_.read_register(i);
    if (i == 15) value &= ~1u;  // gdb expects an even PC; the Thumb state lives in xpsr
    append_hex_le32(out, value);
  }
  return out;
}

std::string Protocol::write_all_registers(std::string_view hex) {
  if (hex.size() != kRegisterCount * 8) return kBadArgument;
  std::uint32_t values[kRegisterCount];
  for (int i = 0; i < kRegisterCount; ++i) {
    auto value = parse_hex_le32(hex.substr(static_cast<std::size_t>(i) * 8, 8));
    if (!value) return kBadArgument;
    values[i] = *value;
  }
  for (int i = 0; i < kRegisterCount; ++i) target_.write_register(i, values[i]);
  return kOk;
}

std::string Protocol::read_register(std::string_view args) {
  auto regnum = parse_hex_u32(args);
  if (!regnum) return kBadArgument;
  auto index = register_index(*regnum);
  if (!index) return kRefused;
  std::uint32_t value = target_.read_register(*index);
  if (*index == 15) value &= ~1u;
  std::string out;
  append_hex_le32(out, value);
  return out;
}

std::string Protocol::write_register(std::string_view args) {
  auto parts = split(args, '=');
  if (!parts) return kBadArgument;
  auto regnum = parse_hex_u32(parts->first);
  auto value = parse_hex_le32(parts->second);
  if (!regnum || !value) return kBadArgument;
  auto index = register_index(*regnum);
  if (!index) return kRefused;
  target_.write_register(*index, *value);
  return kOk;
}

std::string Protocol::read_memory(std::string_view args) {
  auto range = address_and_length(args);
  if (!range) return kBadArgument;
  // A shorter reply than asked for is allowed; gdb asks again for the rest.
  std::vector<std::uint8_t> bytes(std::min<std::size_t>(range->second, kMaxMemoryBytes));
  if (bytes.empty()) return {};  // nothing to read, nothing to ask the target
  if (!target_.read_memory(range->first, bytes)) return kRefused;
  std::string out;
  append_hex_bytes(out, bytes);
  return out;
}

std::string Protocol::write_memory(std::string_view args, bool binary) {
  auto parts = split(args, ':');
  if (!parts) return kBadArgument;
  auto range = address_and_length(parts->first);
  if (!range) return kBadArgument;
  std::vector<std::uint8_t> bytes;
  if (binary) {
    bytes.assign(parts->second.begin(), parts->second.end());
  } else {
    auto decoded = parse_hex_bytes(parts->second);
    if (!decoded) return kBadArgument;
    bytes = std::move(*decoded);
  }
  if (bytes.size() != range->second) return kBadArgument;
  if (bytes.empty()) return kOk;  // gdb probes X support with a zero-length write
  return target_.write_memory(range->first, bytes) ? kOk : kRefused;
}

std::string Protocol::breakpoint(std::string_view args, bool insert) {
  // "type,addr,kind": software (0) and hardware (1) breakpoints are both code hooks; for the
  // watchpoints (2 write, 3 read, 4 access) the kind is the length in bytes.
  auto type_rest = split(args, ',');
  if (!type_rest) return kBadArgument;
  auto address_kind = split(type_rest->second, ',');
  if (!address_kind) return kBadArgument;
  auto type = parse_hex_u32(type_rest->first);
  auto address = parse_hex_u32(address_kind->first);
  // Conditions ("kind;X...") are not offered either; take the kind up to any ';'.
  auto kind = parse_hex_u32(address_kind->second.substr(0, address_kind->second.find(';')));
  if (!type || !address || !kind) return kBadArgument;
  if (*type >= 2 && *type <= 4) {
    // The empty reply tells gdb the target has none, so it watches by stepping instead.
    if (!target_.features().watchpoints) return std::string{};
    const auto watch = static_cast<WatchKind>(*type - 2);
    if (*kind == 0) return kBadArgument;
    bool ok = insert ? target_.add_watchpoint(watch, *address, *kind)
                     : target_.remove_watchpoint(watch, *address, *kind);
    return ok ? kOk : kRefused;
  }
  if (*type > 1) return std::string{};
  if (*kind != 2 && *kind != 3) return kBadArgument;  // 16-bit Thumb or 32-bit Thumb-2
  bool ok = insert ? target_.add_breakpoint(*address) : target_.remove_breakpoint(*address);
  return ok ? kOk : kRefused;
}

std::string Protocol::query(std::string_view payload) {
  if (starts_with(payload, "qSupported")) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string size;
    for (std::size_t v = kPacketSize; v != 0; v >>= 4) size.insert(size.begin(), kDigits[v & 0xf]);
    // vContSupported+ makes gdb use our exact single step instead of stepping with breakpoints.
    std::string reply = "PacketSize=" + size + ";qXfer:features:read+;vContSupported+";
    // bs and bc, offered only by a target that can go back.
    if (target_.features().reverse) reply += ";ReverseStep+;ReverseContinue+";
    return reply;
  }
  constexpr std::string_view kRcmd = "qRcmd,";
  if (starts_with(payload, kRcmd)) return monitor(payload.substr(kRcmd.size()));
  if (payload == "qAttached") return "1";
  if (payload == "qC") return "QC1";
  if (payload == "qfThreadInfo") return "m1";
  if (payload == "qsThreadInfo") return "l";
  constexpr std::string_view kXfer = "qXfer:features:read:";
  if (starts_with(payload, kXfer)) {
    auto annex_range = split(payload.substr(kXfer.size()), ':');
    if (!annex_range) return kBadArgument;
    auto range = address_and_length(annex_range->second);
    if (!range) return kBadArgument;
    if (annex_range->first != "target.xml") return kRefused;
    if (range->first > kTargetXml.size()) return kBadArgument;
    // Reply "m<chunk>" while more follows, "l<chunk>" for the last one.
    std::size_t length = std::min<std::size_t>(range->second, kPacketSize - 8);
    std::string_view chunk = kTargetXml.substr(range->first, length);
    bool last = range->first + chunk.size() >= kTargetXml.size();
    std::string reply(1, last ? 'l' : 'm');
    reply.append(chunk);
    return reply;
  }
  return std::string{};
}

// "qRcmd,hex": the command's output goes to the console, then OK.
std::string Protocol::monitor(std::string_view hex_command) {
  auto bytes = parse_hex_bytes(hex_command);
  if (!bytes) return kBadArgument;
  const std::string command(bytes->begin(), bytes->end());
  // gdb gives up on a reply after a few seconds; an empty O packet every second while the command
  // runs tells it the target is still at work.
  auto last = std::chrono::steady_clock::now();
  auto keep_alive = [&] {
    if (const auto now = std::chrono::steady_clock::now(); console_ && now - last >= std::chrono::seconds(1)) {
      console_("O");
      last = now;
    }
    return interrupt_requested_ && interrupt_requested_();
  };
  tell(target_.monitor(command, keep_alive));
  return kOk;
}

// `O` packets of hex text, each within a packet.
void Protocol::tell(std::string_view text) {
  if (!console_) return;
  constexpr std::size_t kChunk = (kPacketSize - 8) / 2;
  for (std::size_t at = 0; at < text.size(); at += kChunk) {
    const std::string_view part = text.substr(at, kChunk);
    std::string packet = "O";
    append_hex_bytes(packet, std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
    console_(packet);
  }
}

std::string Protocol::v_packet(std::string_view payload) {
  if (payload == "vCont?") return "vCont;c;C;s;S";
  constexpr std::string_view kCont = "vCont;";
  if (starts_with(payload, kCont)) {
    // One thread: the first action decides. "c", "C05", "s", "s:1;c", ...
    std::string_view action = payload.substr(kCont.size());
    if (action.empty()) return kBadArgument;
    switch (action[0]) {
      case 'c':
      case 'C':
        return resume(false, {});
      case 's':
      case 'S':
        return resume(true, {});
      default:
        return kBadArgument;
    }
  }
  return std::string{};  // vMustReplyEmpty and everything else we do not offer
}

}  // namespace gdb
