// The process-message codec on any bytes taken as a serialised "(sav)": it
// never crashes, and a message it decodes, encoded and decoded again, has the
// same name and the same arguments.
#include <glib.h>

#include "engine/ipc/user_message_codec.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A comparable text of a decoded message: its name and its arguments as the
// codec's own variant text.
std::string Describe(const CefProcessMessage& message) {
  GVariant* variant = g_variant_ref_sink(engine::ProcessMessageToVariant(message));
  gchar* text = g_variant_print(variant, TRUE);
  std::string described = text;
  g_free(text);
  g_variant_unref(variant);
  return described;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GBytes* bytes = g_bytes_new(data, size);
  GVariant* received = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE("(sav)"), bytes, FALSE));
  g_bytes_unref(bytes);
  // A peer's bytes are taken in their normal form, as a receiver of untrusted data must.
  GVariant* normal = g_variant_get_normal_form(received);
  g_variant_unref(received);
  CefRefPtr<CefProcessMessage> message = engine::ProcessMessageFromVariant(normal);
  g_variant_unref(normal);
  if (!message) return 0;

  GVariant* encoded = g_variant_ref_sink(engine::ProcessMessageToVariant(*message));
  CefRefPtr<CefProcessMessage> again = engine::ProcessMessageFromVariant(encoded);
  g_variant_unref(encoded);
  brelt_fuzz::Require(again != nullptr, "an encoded message decodes");
  brelt_fuzz::Require(Describe(*again) == Describe(*message), "a message survives encoding and decoding");
  return 0;
}
