// The web process's command line as byte strings.
#include "engine/ipc/argv_codec.h"

namespace engine {

GVariant* ArgvToVariant(const std::vector<std::string>& argv) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_BYTESTRING_ARRAY);
  // A byte string ends at its NUL; a word of the command line holds none.
  for (const std::string& word : argv) g_variant_builder_add(&builder, "^ay", word.c_str());
  return g_variant_builder_end(&builder);
}

std::vector<std::string> ArgvFromVariant(GVariant* variant) {
  std::vector<std::string> argv;
  if (!variant || !g_variant_is_of_type(variant, G_VARIANT_TYPE_BYTESTRING_ARRAY)) return argv;
  GVariantIter iter;
  g_variant_iter_init(&iter, variant);
  const gchar* word = nullptr;
  while (g_variant_iter_next(&iter, "^&ay", &word)) argv.emplace_back(word);
  return argv;
}

}  // namespace engine
