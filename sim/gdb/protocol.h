#pragma once
// Command dispatch of the remote protocol against a DebugTarget, free of sockets and framing:
// one unescaped packet payload in, the reply payload out.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "gdb/debug_target.h"

namespace gdb {

// Largest packet we accept or send, payload included (advertised in qSupported).
inline constexpr std::size_t kPacketSize = 0x1000;

class Protocol {
 public:
  enum class End { kNone, kDetached, kKilled };

  using Console = std::function<void(std::string_view text)>;

  // `interrupt_requested` is polled while the target runs; true stops it (the client's Ctrl-C).
  // `console` sends text for the user's console (`O` packets) ahead of a reply; without it, such
  // text is dropped.
  Protocol(DebugTarget& target, std::function<bool()> interrupt_requested, Console console = {})
      : target_(target), interrupt_requested_(std::move(interrupt_requested)), console_(std::move(console)) {}

  // The reply to one packet; nullopt where the protocol sends none (`k`). Unknown packets get an
  // empty reply, unusable arguments `E01`, requests the target refuses `E02`.
  std::optional<std::string> handle_packet(std::string_view payload);

  // Set by `D` and `k`: the client is done with this session.
  End end() const { return end_; }

 private:
  std::string stop_reply(StopReason reason);
  std::string resume(bool step, std::string_view address);
  std::string read_all_registers();
  std::string write_all_registers(std::string_view hex);
  std::string read_register(std::string_view args);
  std::string write_register(std::string_view args);
  std::string read_memory(std::string_view args);
  std::string write_memory(std::string_view args, bool binary);
  std::string breakpoint(std::string_view args, bool insert);
  std::string monitor(std::string_view hex_command);
  std::string reverse(std::string_view args);
  static std::string refused(const std::string& why);
  void tell(std::string_view text);
  std::string query(std::string_view payload);
  std::string v_packet(std::string_view payload);

  DebugTarget& target_;
  std::function<bool()> interrupt_requested_;
  Console console_;
  std::string last_stop_ = "S05";
  bool step_taken_ = false;  // after a watchpoint stop: see resume()
  End end_ = End::kNone;
};

}  // namespace gdb
