// The session's message loop, launch, breakpoints and run control
// (session.h).
#include "dap/session.h"

#include <cstdio>

#include "core/machine.h"
#include "dap/text.h"
#include "debug/debuginfo.h"
#include "platform/hosttime.h"

namespace {

void log(const std::string& text) { std::fprintf(stderr, "sim51: dap: %s\n", text.c_str()); }

// The arguments, checked: a missing optional one gives the default, one of
// the wrong kind is a bad request.
std::string str_arg(const json& a, const char* key, bool required = false) {
  if (!a.contains(key) || a[key].is_null()) {
    if (required) throw BadArgs{std::string("\"") + key + "\" is missing"};
    return "";
  }
  if (!a[key].is_string()) throw BadArgs{std::string("\"") + key + "\" must be a string"};
  return a[key].get<std::string>();
}

bool bool_arg(const json& a, const char* key, bool def) {
  if (!a.contains(key) || a[key].is_null()) return def;
  if (!a[key].is_boolean()) throw BadArgs{std::string("\"") + key + "\" must be true or false"};
  return a[key].get<bool>();
}

double num_arg(const json& a, const char* key, double def) {
  if (!a.contains(key) || a[key].is_null()) return def;
  if (!a[key].is_number()) throw BadArgs{std::string("\"") + key + "\" must be a number"};
  return a[key].get<double>();
}

const json& array_arg(const json& a, const char* key) {
  static const json empty = json::array();
  if (!a.contains(key) || a[key].is_null()) return empty;
  if (!a[key].is_array()) throw BadArgs{std::string("\"") + key + "\" must be an array"};
  return a[key];
}

// An address as the adapter writes it ("0x01A0"), or in decimal.
bool parse_address(const std::string& text, unsigned* out) {
  if (text.empty() || text.size() > 12) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (*end != '\0' || v > 0xFFFF) return false;
  *out = unsigned(v);
  return true;
}

bool is_assembly(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower((unsigned char)c));
  return ext == "rst" || ext == "lst" || ext == "asm" || ext == "a51" || ext == "s";
}

// Bytes sent on the serial line as text: each byte one character (Latin-1),
// so that no byte is lost and the text is valid UTF-8.
std::string latin1_to_utf8(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

const std::map<std::string, Session::Handler>& Session::Handlers() {
  static const std::map<std::string, Handler> handlers = {
      {"initialize", &Session::Initialize},
      {"launch", &Session::Launch},
      {"configurationDone", &Session::ConfigurationDone},
      {"setBreakpoints", &Session::SetBreakpoints},
      {"setFunctionBreakpoints", &Session::SetFunctionBreakpoints},
      {"setInstructionBreakpoints", &Session::SetInstructionBreakpoints},
      {"dataBreakpointInfo", &Session::DataBreakpointInfo},
      {"setDataBreakpoints", &Session::SetDataBreakpoints},
      {"setExceptionBreakpoints", &Session::NoExceptionFilters},
      {"threads", &Session::Threads},
      {"stackTrace", &Session::StackTrace},
      {"scopes", &Session::Scopes},
      {"variables", &Session::Variables},
      {"setVariable", &Session::SetVariable},
      {"evaluate", &Session::Evaluate},
      {"continue", &Session::Continue},
      {"next", &Session::Next},
      {"stepIn", &Session::StepIn},
      {"stepOut", &Session::StepOut},
      {"pause", &Session::Pause},
      {"readMemory", &Session::ReadMemory},
      {"writeMemory", &Session::WriteMemory},
      {"disassemble", &Session::Disassemble},
      {"restart", &Session::Restart},
      {"disconnect", &Session::Disconnect},
      {"terminate", &Session::Terminate},
  };
  return handlers;
}

void Session::Send(json msg) {
  msg["seq"] = ++seq_;
  if (!io_.Send(msg)) quit_ = true;  // the client is gone
}

void Session::Event(const std::string& name, json body) {
  Send({{"type", "event"}, {"event", name}, {"body", std::move(body)}});
}

void Session::Output(const std::string& category, const std::string& text) {
  if (text.empty()) return;
  Event("output", {{"category", category}, {"output", text}});
}

void Session::FlushSerial() { Output("stdout", latin1_to_utf8(target_.TakeSerial())); }

int Session::Loop() {
  while (!quit_) {
    json msg;
    // With the window, it stays live between requests.
    if (!io_.Take(&msg, window_ ? 0 : -1)) {
      if (io_.Ended()) break;
      if (window_) {
        target_.Show();
        host_time().wait_until_ns(host_time().now_ns() + 16000000);
      }
      continue;
    }
    Handle(msg);
  }
  return 0;
}

void Session::Handle(const json& msg) {
  const auto type = msg.find("type");
  if (type == msg.end() || !type->is_string()) {
    log("message dropped: it has no \"type\"");
    return;
  }
  if (*type != "request") {
    log("message dropped: a " + type->get<std::string>() + " is not a request");
    return;
  }
  const auto seq_it = msg.find("seq");
  const long long seq = seq_it != msg.end() && seq_it->is_number_integer() ? seq_it->get<long long>() : 0;
  const auto cmd_it = msg.find("command");
  const std::string command = cmd_it != msg.end() && cmd_it->is_string() ? cmd_it->get<std::string>() : "";
  json response = {{"type", "response"}, {"request_seq", seq}, {"command", command}, {"success", true}};
  std::string error;
  json body = json::object();
  const auto handler = Handlers().find(command);
  const auto args_it = msg.find("arguments");
  const json args = args_it == msg.end() || args_it->is_null() ? json::object() : *args_it;
  if (command.empty()) {
    error = "a request without a command";
  } else if (handler == Handlers().end()) {
    error = "unknown request '" + command + "'";
  } else if (!args.is_object()) {
    error = "the arguments of '" + command + "' must be an object";
  } else {
    after_ = nullptr;
    try {
      (this->*handler->second)(args, body);
    } catch (const BadArgs& e) {
      error = e.what;
    } catch (const std::exception& e) {
      error = std::string("bad arguments: ") + e.what();
    }
  }
  if (!error.empty()) {
    after_ = nullptr;
    response["success"] = false;
    response["message"] = error;
    response["body"] = {{"error", {{"id", 1}, {"format", error}, {"showUser", false}}}};
    log(command + ": " + error);
  } else if (!body.empty()) {
    response["body"] = std::move(body);
  }
  Send(std::move(response));
  if (after_) {
    auto then = std::move(after_);
    after_ = nullptr;
    then();
  }
}

void Session::Initialize(const json&, json& body) {
  body = {
      {"supportsConfigurationDoneRequest", true},
      {"supportsFunctionBreakpoints", true},
      {"supportsInstructionBreakpoints", true},
      {"supportsDataBreakpoints", true},
      {"supportsSetVariable", true},
      {"supportsEvaluateForHovers", true},
      {"supportsReadMemoryRequest", true},
      {"supportsWriteMemoryRequest", true},
      {"supportsDisassembleRequest", true},
      {"supportsSteppingGranularity", true},
      {"supportsRestartRequest", true},
      {"supportsTerminateRequest", true},
      {"supportTerminateDebuggee", true},
      {"exceptionBreakpointFilters", json::array()},
  };
}

namespace {

// The launch request's arguments (also a restart's, which repeats them).
LaunchArgs launch_args(const json& a) {
  LaunchArgs l;
  l.program = str_arg(a, "program", true);
  l.symbols = str_arg(a, "symbols");
  l.serial_input = str_arg(a, "serialInput");
  l.cwd = str_arg(a, "cwd");
  l.standard = bool_arg(a, "standard", true);
  l.stop_on_entry = bool_arg(a, "stopOnEntry", false);
  l.clock_mhz = num_arg(a, "clock", 0);
  if (a.contains("clock") && !(l.clock_mhz > 0)) throw BadArgs{"\"clock\" must be a frequency in MHz above 0"};
  const double limit = num_arg(a, "limit", 0);
  if (limit < 0 || limit > 1e18) throw BadArgs{"\"limit\" must be a number of instructions"};
  l.limit = uint64_t(limit);
  return l;
}

}  // namespace

void Session::Launch(const json& a, json&) {
  if (launched_) throw BadArgs{"a program is launched already"};
  const LaunchArgs l = launch_args(a);
  std::string err, said;
  if (!target_.Launch(l, &err, &said)) throw BadArgs{err};
  launched_ = true;
  after_ = [this, said] {
    Output("console", said + "\n");
    Event("initialized");
    ResolveSourceBreakpoints();
    ResolveFunctionBreakpoints();
    if (configured_) Start();
  };
}

void Session::ConfigurationDone(const json&, json&) {
  configured_ = true;
  if (launched_ && !started_) after_ = [this] { Start(); };
}

void Session::Start() {
  started_ = true;
  if (target_.Args().stop_on_entry) {
    StopInfo s;
    s.kind = StopInfo::Entry;
    Stopped(s);
    return;
  }
  Resume(RunMode::Continue);
}

std::vector<CodeBreakpoint> Session::SourceSet(const std::string& path, const json& list) {
  std::vector<CodeBreakpoint> set;
  const bool assembly = is_assembly(path);
  for (const json& item : list) {
    if (!item.is_object() || !item.contains("line") || !item["line"].is_number_integer())
      throw BadArgs{"each breakpoint needs a \"line\""};
    const long long line = item["line"].get<long long>();
    CodeBreakpoint b;
    b.line = line > 0 && line < (1 << 30) ? unsigned(line) : 0;
    if (!launched_) {
      b.message = "the program is not loaded yet";
    } else if (b.line == 0) {
      b.message = "no line " + std::to_string(line);
    } else {
      unsigned used = b.line;
      b.addrs = assembly ? dbg.program.AsmLineAddresses(path, b.line) : target_.LineAddresses(path, b.line, &used);
      b.verified = !b.addrs.empty();
      if (b.verified) b.line = used;
      else b.message = "no code at line " + std::to_string(b.line) + (assembly ? " of the listing" : "");
    }
    set.push_back(std::move(b));
  }
  return set;
}

json Session::BreakpointJson(const CodeBreakpoint& b) const {
  json j = {{"id", b.id}, {"verified", b.verified}};
  if (!b.message.empty()) j["message"] = b.message;
  if (b.kind == CodeBreakKind::Source) {
    j["line"] = b.line;
    j["source"] = {{"path", b.group}};
  }
  if (!b.addrs.empty()) j["instructionReference"] = HexText(b.addrs.front() & 0xFFFF, 4);
  return j;
}

void Session::SetBreakpoints(const json& a, json& body) {
  if (!a.contains("source") || !a["source"].is_object()) throw BadArgs{"\"source\" is missing"};
  std::string path = str_arg(a["source"], "path");
  if (path.empty()) path = str_arg(a["source"], "name");
  if (path.empty()) throw BadArgs{"the source has no \"path\""};
  json list = array_arg(a, "breakpoints");
  if (!a.contains("breakpoints")) {
    for (const json& line : array_arg(a, "lines")) list.push_back({{"line", line}});
  }
  std::vector<CodeBreakpoint> set = SourceSet(path, list);
  source_lines_[path] = list;
  body["breakpoints"] = json::array();
  for (const CodeBreakpoint& b : target_.Breaks().Replace(CodeBreakKind::Source, path, std::move(set)))
    body["breakpoints"].push_back(BreakpointJson(b));
}

void Session::ResolveSourceBreakpoints() {
  for (const auto& [path, list] : source_lines_) {
    const std::vector<CodeBreakpoint> old = target_.Breaks().Group(CodeBreakKind::Source, path);
    std::vector<CodeBreakpoint> set = SourceSet(path, list);
    for (size_t i = 0; i < set.size() && i < old.size(); ++i) set[i].id = old[i].id;
    for (const CodeBreakpoint& b : target_.Breaks().Replace(CodeBreakKind::Source, path, std::move(set)))
      Event("breakpoint", {{"reason", "changed"}, {"breakpoint", BreakpointJson(b)}});
  }
}

std::vector<CodeBreakpoint> Session::FunctionSet(const json& list) const {
  std::vector<CodeBreakpoint> set;
  for (const json& item : list) {
    if (!item.is_object()) throw BadArgs{"each function breakpoint needs a \"name\""};
    const std::string name = str_arg(item, "name", true);
    CodeBreakpoint b;
    if (const CFunction* f = dbg.program.FunctionNamed(name); f && f->has_range) {
      b.addrs = {f->start};
    } else if (const Symbol* s = dbg.symbols.Find(name); s && (s->space == Space::Code || s->space == Space::Unknown)) {
      b.addrs = {s->addr & 0xFFFF};
    }
    b.verified = !b.addrs.empty();
    if (!b.verified) b.message = launched_ ? "no function " + name : "the program is not loaded yet";
    set.push_back(std::move(b));
  }
  return set;
}

void Session::SetFunctionBreakpoints(const json& a, json& body) {
  const json list = array_arg(a, "breakpoints");
  std::vector<CodeBreakpoint> set = FunctionSet(list);
  function_names_ = list;
  body["breakpoints"] = json::array();
  for (const CodeBreakpoint& b : target_.Breaks().Replace(CodeBreakKind::Function, "", std::move(set)))
    body["breakpoints"].push_back(BreakpointJson(b));
}

void Session::ResolveFunctionBreakpoints() {
  if (function_names_.empty()) return;
  const std::vector<CodeBreakpoint> old = target_.Breaks().Group(CodeBreakKind::Function, "");
  std::vector<CodeBreakpoint> set = FunctionSet(function_names_);
  for (size_t i = 0; i < set.size() && i < old.size(); ++i) set[i].id = old[i].id;
  for (const CodeBreakpoint& b : target_.Breaks().Replace(CodeBreakKind::Function, "", std::move(set)))
    Event("breakpoint", {{"reason", "changed"}, {"breakpoint", BreakpointJson(b)}});
}

void Session::SetInstructionBreakpoints(const json& a, json& body) {
  std::vector<CodeBreakpoint> set;
  for (const json& item : array_arg(a, "breakpoints")) {
    if (!item.is_object()) throw BadArgs{"each instruction breakpoint needs an \"instructionReference\""};
    const std::string ref = str_arg(item, "instructionReference", true);
    const double offset = num_arg(item, "offset", 0);
    CodeBreakpoint b;
    unsigned addr = 0;
    const double at = parse_address(ref, &addr) ? double(addr) + offset : -1;
    if (at >= 0 && at < double(RomSize())) {
      b.addrs = {unsigned(at)};
      b.verified = true;
    } else {
      b.message = "no instruction at " + ref + (offset ? " + " + std::to_string(long(offset)) : "");
    }
    set.push_back(std::move(b));
  }
  body["breakpoints"] = json::array();
  for (const CodeBreakpoint& b : target_.Breaks().Replace(CodeBreakKind::Instruction, "", std::move(set)))
    body["breakpoints"].push_back(BreakpointJson(b));
}

void Session::DataBreakpointInfo(const json& a, json& body) {
  DataBreakpoint d;
  std::string why;
  if (!WatchedBytes(a, &d, &why)) {
    body = {{"dataId", nullptr}, {"description", why}};
    return;
  }
  body = {{"dataId", d.data_id}, {"description", d.description}, {"accessTypes", {"write"}}, {"canPersist", false}};
}

void Session::SetDataBreakpoints(const json& a, json& body) {
  std::vector<DataBreakpoint> set;
  std::vector<json> answers;
  for (const json& item : array_arg(a, "breakpoints")) {
    if (!item.is_object()) throw BadArgs{"each data breakpoint needs a \"dataId\""};
    const std::string id = str_arg(item, "dataId", true);
    const std::string access = str_arg(item, "accessType");
    DataBreakpoint d;
    std::string why;
    json answer = {{"verified", false}};
    if (!access.empty() && access != "write") {
      answer["message"] = "only writes are watched";
    } else if (!WatchedBytes({{"dataId", id}}, &d, &why)) {
      answer["message"] = why;
    } else {
      d.id = target_.Breaks().NextId();
      answer = {{"id", d.id}, {"verified", true}, {"description", d.description}};
      set.push_back(std::move(d));
      answers.push_back(std::move(answer));
      continue;
    }
    answer["id"] = target_.Breaks().NextId();
    answers.push_back(std::move(answer));
  }
  target_.Breaks().ReplaceData(std::move(set));
  body["breakpoints"] = answers;
}

void Session::NoExceptionFilters(const json&, json& body) { body["breakpoints"] = json::array(); }

void Session::Threads(const json&, json& body) { body["threads"] = {{{"id", 1}, {"name", "8051"}}}; }

void Session::RequireStopped() const {
  if (!launched_) throw BadArgs{"no program is launched"};
  if (running_) throw BadArgs{"the program is running"};
}

void Session::Continue(const json&, json& body) {
  if (!launched_) throw BadArgs{"no program is launched"};
  body["allThreadsContinued"] = true;
  if (!running_) after_ = [this] { Resume(RunMode::Continue); };
}

void Session::Next(const json& a, json&) {
  RequireStopped();
  const RunMode mode = str_arg(a, "granularity") == "instruction" ? RunMode::Instruction : RunMode::Next;
  after_ = [this, mode] { Resume(mode); };
}

void Session::StepIn(const json& a, json&) {
  RequireStopped();
  const RunMode mode = str_arg(a, "granularity") == "instruction" ? RunMode::Instruction : RunMode::StepIn;
  after_ = [this, mode] { Resume(mode); };
}

void Session::StepOut(const json&, json&) {
  RequireStopped();
  after_ = [this] { Resume(RunMode::StepOut); };
}

void Session::Pause(const json&, json&) {
  if (!launched_) throw BadArgs{"no program is launched"};
  if (running_) stop_run_ = true;
}

void Session::Restart(const json& a, json&) {
  if (!launched_) throw BadArgs{"no program is launched"};
  // The client may give the launch's arguments again, changed.
  restart_args_.reset();
  if (a.contains("arguments") && a["arguments"].is_object() && a["arguments"].contains("program"))
    restart_args_ = launch_args(a["arguments"]);
  if (running_) {
    restart_asked_ = true;
    stop_run_ = true;
    return;
  }
  after_ = [this] { DoRestart(); };
}

void Session::DoRestart() {
  std::string err, said;
  ForgetStop();
  ended_ = false;
  const bool ok = restart_args_ ? target_.Launch(*restart_args_, &err, &said) : target_.Restart(&err, &said);
  restart_args_.reset();
  if (!ok) {
    Output("console", "sim51: restart failed: " + err + "\n");
    ended_ = true;
    Event("terminated");
    return;
  }
  Output("console", said + "\n");
  ResolveSourceBreakpoints();
  ResolveFunctionBreakpoints();
  Start();
}

void Session::Disconnect(const json&, json&) {
  quit_ = true;
  stop_run_ = true;
}

void Session::Terminate(const json&, json&) {
  stop_run_ = true;
  const bool was_ended = ended_;
  ended_ = true;
  if (!was_ended) after_ = [this] { Event("terminated"); };
}

void Session::Resume(RunMode mode) {
  if (running_ || ended_ || quit_) return;
  ForgetStop();
  running_ = true;
  stop_run_ = false;
  const StopInfo s = target_.Run(mode, [this] { return PollDuringRun(); });
  running_ = false;
  FlushSerial();
  if (restart_asked_) {
    restart_asked_ = false;
    DoRestart();
    return;
  }
  if (quit_ || ended_) return;
  Stopped(s);
}

bool Session::PollDuringRun() {
  FlushSerial();
  json msg;
  while (!stop_run_ && io_.Pending() && io_.Take(&msg, 0)) Handle(msg);
  if (io_.Ended()) quit_ = true;
  return stop_run_ || quit_;
}

void Session::Stopped(const StopInfo& s) {
  if (s.kind == StopInfo::Exited) {
    ended_ = true;
    Event("exited", {{"exitCode", s.exit_code}});
    Event("terminated");
    return;
  }
  std::string reason;
  switch (s.kind) {
    case StopInfo::Step: reason = "step"; break;
    case StopInfo::Breakpoint: {
      reason = "breakpoint";
      const auto at = target_.Breaks().AllAt(m.PC);
      if (!at.empty() && at.front()->kind == CodeBreakKind::Function) reason = "function breakpoint";
      if (!at.empty() && at.front()->kind == CodeBreakKind::Instruction) reason = "instruction breakpoint";
      break;
    }
    case StopInfo::DataBreakpoint:
      reason = "data breakpoint";
      writer_ = s.writer;
      break;
    case StopInfo::Pause: reason = "pause"; break;
    case StopInfo::Entry: reason = "entry"; break;
    case StopInfo::Limit: reason = "limit"; break;
    case StopInfo::Exception: reason = "exception"; break;
    case StopInfo::Exited: break;
  }
  json body = {{"reason", reason}, {"threadId", 1}, {"allThreadsStopped", true}};
  if (!s.description.empty()) {
    body["description"] = s.description;
    body["text"] = s.description;
  }
  if (!s.hit.empty()) body["hitBreakpointIds"] = s.hit;
  Event("stopped", std::move(body));
}
