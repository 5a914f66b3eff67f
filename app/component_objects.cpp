/*
 * Both special members are defaulted, so constructing and destroying do nothing.
 */
#include "app/component_objects.h"

namespace framecalc {

ComponentObjectSupport::ComponentObjectSupport() = default;
ComponentObjectSupport::~ComponentObjectSupport() = default;

}  // namespace framecalc
