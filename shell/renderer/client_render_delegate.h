// The render delegate that tells the browser process whether the focused node
// is editable.
#pragma once

#include "engine/common/ref_counted.h"
#include "shell/renderer/client_app_renderer.h"

namespace client_renderer {

CefRefPtr<ClientAppRenderer::RenderDelegate> CreateClientRenderDelegate();

}  // namespace client_renderer
