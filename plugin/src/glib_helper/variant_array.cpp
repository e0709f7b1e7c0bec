#include "glib_helper/variant_array.hpp"

#include "glib_helper/glib_refs.hpp"

namespace glib_helper::variant_array {

long loopWhile(GVariant* array, std::function<bool(long, GVariant*)> visit) {
  if (array == nullptr) return -1;
  if (!g_variant_is_of_type(array, G_VARIANT_TYPE_ARRAY)) return -2;
  GVariantIter iter;  // takes no reference of `array`: nothing to release
  g_variant_iter_init(&iter, array);
  long passed = 0;
  for (;;) {
    OwnedVariant element(g_variant_iter_next_value(&iter));  // released after the visit
    if (!element.valid()) break;
    bool go_on = visit(passed, element.get());
    ++passed;
    if (!go_on) break;
  }
  return passed;
}

}  // namespace glib_helper::variant_array
