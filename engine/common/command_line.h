// The process command line as the engine's embedder sees it: a program, switches
// written as two dashes and a name with an optional "=value", and the command
// words (every other argument) in their order. Each process has one global
// command line, which the engine sets up at start.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/common/cef_string.h"
#include "engine/common/ref_counted.h"

class CefCommandLine : public virtual CefBaseRefCounted {
 public:
  // Switch names to values, ordered by name; a switch without value maps to "".
  typedef std::map<CefString, CefString> SwitchMap;
  typedef std::vector<CefString> ArgumentList;

  static CefRefPtr<CefCommandLine> CreateCommandLine();
  // The process's own command line; empty until the process has set it.
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  // argv[0] is the program; every later entry is a switch or a command word.
  // "--" on its own ends the switches: everything after it is a command word.
  void InitFromArgv(int argc, const char* const* argv);
  void InitFromArgv(const std::vector<std::string>& argv);
  void Reset();
  CefRefPtr<CefCommandLine> Copy() const;

  // The program followed by the switches (in name order) and the command words.
  void GetArgv(std::vector<CefString>& argv) const;

  CefString GetProgram() const { return program_; }
  void SetProgram(const CefString& program) { program_ = program; }

  bool HasSwitch(const CefString& name) const;
  CefString GetSwitchValue(const CefString& name) const;
  void GetSwitches(SwitchMap& switches) const { switches = switches_; }
  void AppendSwitch(const CefString& name);
  // A later value for the same name replaces the earlier one.
  void AppendSwitchWithValue(const CefString& name, const CefString& value);

  bool HasArguments() const { return !arguments_.empty(); }
  void GetArguments(ArgumentList& arguments) const { arguments = arguments_; }

 private:
  CefString program_;
  SwitchMap switches_;
  ArgumentList arguments_;

  IMPLEMENT_REFCOUNTING(CefCommandLine);
};

namespace engine {

// Makes `command_line` the process's global command line (the start-up of each
// process calls this once; the browser side and the renderer extension alike).
void SetGlobalCommandLine(CefRefPtr<CefCommandLine> command_line);

}  // namespace engine
