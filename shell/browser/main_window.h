// The command word openweb: the one top-level window of brelt with the main
// browser in its client area, run until the last browser has closed.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/browser/top_level_window.h"
#include "engine/browser/window_info.h"
#include "engine/common/command_line.h"
#include "platform/desktop_work_area.h"
#include "shell/browser/app_context.h"

// The whole run: false only when the window cannot be made; true once the
// loop has ended and the engine has been shut down.
bool OpenWeb(AppContext& context);

// The window, shown; empty when there is no display to show it on.
std::unique_ptr<engine::TopLevelWindow> CreateMainWindow(engine::WindowProcedure* procedure);

// The initial placement: the work area, or 1024 x 768 at 0,0 where it is unknown.
CefRect GetInitialWindowRect();
CefRect InitialWindowRectFor(const std::optional<platform::WorkArea>& work_area);

// `folder` joined with "brelt.ico".
std::string AppendIconName(const std::string& folder);

// The first page: "localurl" below `program_folder`, else "url", else empty.
std::string StartAddress(CefRefPtr<CefCommandLine> command_line, const std::string& program_folder);
