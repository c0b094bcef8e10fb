// Message boxes raised in the web process are shown by the browser process:
// the box travels to the view of a page as a user message, and the caller
// waits for the answer (on the main thread in a nested main loop, as a modal
// box waits; on any other thread blocked until the main thread has it).
#pragma once

namespace engine {

class WebProcess;

// Installs the presenter; `web_process` must outlive every box.
void PresentMessageBoxesInBrowser(WebProcess* web_process);

}  // namespace engine
