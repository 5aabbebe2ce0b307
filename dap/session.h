// One debugging session: the requests of the protocol answered from the
// target (target.h) and the C model (debug/cprogram.h), and the events sent
// as the program runs and stops. The requests that look at the program
// (stackTrace, scopes, variables, evaluate, memory, disassemble) are in
// inspect.cpp; the rest in session.cpp.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dap/target.h"
#include "dap/transport.h"
#include "debug/cprogram.h"

using nlohmann::json;

// A request's arguments were not what the protocol asks for.
struct BadArgs {
  std::string what;
};

class Session {
 public:
  Session(Transport& io, bool window) : io_(io), window_(window) {}
  // Answers requests until the client disconnects or the input ends.
  int Loop();

  // One message from the client (also while the program runs).
  void Handle(const json& msg);

 private:
  using Handler = void (Session::*)(const json& args, json& body);
  static const std::map<std::string, Handler>& Handlers();

  void Send(json msg);
  void Event(const std::string& name, json body = json::object());
  void Output(const std::string& category, const std::string& text);
  void FlushSerial();

  // Requests (session.cpp).
  void Initialize(const json& a, json& body);
  void Launch(const json& a, json& body);
  void ConfigurationDone(const json& a, json& body);
  void SetBreakpoints(const json& a, json& body);
  void SetFunctionBreakpoints(const json& a, json& body);
  void SetInstructionBreakpoints(const json& a, json& body);
  void DataBreakpointInfo(const json& a, json& body);
  void SetDataBreakpoints(const json& a, json& body);
  void Threads(const json& a, json& body);
  void Continue(const json& a, json& body);
  void Next(const json& a, json& body);
  void StepIn(const json& a, json& body);
  void StepOut(const json& a, json& body);
  void Pause(const json& a, json& body);
  void Restart(const json& a, json& body);
  void Disconnect(const json& a, json& body);
  void Terminate(const json& a, json& body);
  // Requests (inspect.cpp).
  void StackTrace(const json& a, json& body);
  void Scopes(const json& a, json& body);
  void Variables(const json& a, json& body);
  void SetVariable(const json& a, json& body);
  void Evaluate(const json& a, json& body);
  void ReadMemory(const json& a, json& body);
  void WriteMemory(const json& a, json& body);
  void Disassemble(const json& a, json& body);

  // Run control.
  void Start();
  void Resume(RunMode mode);
  bool PollDuringRun();
  void Stopped(const StopInfo& s);
  void RequireStopped() const;
  // The source and function breakpoints again (after a launch or a
  // restart), each change told by a breakpoint event.
  void ResolveSourceBreakpoints();
  void ResolveFunctionBreakpoints();
  void DoRestart();
  json BreakpointJson(const CodeBreakpoint& b) const;
  std::vector<CodeBreakpoint> SourceSet(const std::string& path, const json& lines);
  std::vector<CodeBreakpoint> FunctionSet(const json& list) const;

  // What the inspection requests share (inspect.cpp).
  struct VarRef {
    enum Kind { Locals, Globals, Registers, Sfrs, Object } kind;
    int frame = 0;
    CObject object;
  };
  int NewRef(VarRef r);
  const VarRef& Ref(int id) const;
  const std::vector<CFrame>& Frames();
  const CFrame& FrameOf(const json& a);
  const CFrame& FrameAtIndex(int i);
  json SourceOf(const std::string& file) const;
  std::string SourcePath(const std::string& file) const;
  // The variables of a reference as the protocol shows them, each with the
  // object it stands for (null for registers and SFRs).
  json VariablesOf(const VarRef& r, unsigned start, unsigned count);
  json ObjectVariable(const CObject& o);
  // A data breakpoint's bytes for a variable of a reference or an expression.
  bool WatchedBytes(const json& a, DataBreakpoint* out, std::string* why);
  // What a name stands for: a C object, or a register, an SFR, a bit or a
  // byte of a memory area (bytes in `bytes`, most significant last).
  struct Place {
    bool is_c = false;
    CObject object;
    std::string name;
    bool is_pc = false;
    bool is_bit = false;
    std::vector<std::pair<MemSpace, unsigned>> bytes;
  };
  // With `c` false, only the machine's names (registers, SFRs, bits, areas).
  bool Lookup(const std::string& expr, const CFrame& frame, Place* out, std::string* why, bool c = true);
  bool LookupIn(const VarRef& r, const std::string& name, Place* out, std::string* why);
  std::vector<CObject> ObjectsOf(const VarRef& r, unsigned start = 0, unsigned count = ~0u);
  std::string PlaceValue(const Place& p);
  bool SetPlace(const Place& p, const std::string& text, std::string* why);
  void NoExceptionFilters(const json& a, json& body);
  void ForgetStop();

  Transport& io_;
  bool window_;
  Target target_;
  int seq_ = 0;
  bool launched_ = false;
  bool configured_ = false;
  bool started_ = false;
  bool running_ = false;
  bool stop_run_ = false;     // a pause (or an end) asked for during a run
  bool restart_asked_ = false;
  std::optional<LaunchArgs> restart_args_;  // a restart's new launch arguments
  bool quit_ = false;
  std::function<void()> after_;  // what a request does once it is answered
  bool ended_ = false;        // the program ended: exited and terminated were sent
  // Source breakpoints as the client gave them, by path (kept to be
  // resolved again when the program is loaded).
  std::map<std::string, json> source_lines_;
  json function_names_ = json::array();  // the same for function breakpoints
  std::vector<CFrame> frames_;
  bool frames_known_ = false;
  // The instruction whose write stopped the run (a data breakpoint), or ~0u:
  // the innermost frame shows its line while PC is past it in the function.
  unsigned writer_ = ~0u;
  std::map<int, VarRef> refs_;
  std::map<std::string, std::string> data_names_;  // dataId -> what it watches
  int next_ref_ = 0;
};
