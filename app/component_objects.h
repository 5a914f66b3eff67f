// The platform's component-object support for the user-interface thread,
// held for the whole run: set up before the window exists and shut down
// after the shared state is released. Nothing needs it on Linux yet.
#pragma once

namespace framecalc {

class ComponentObjectSupport {
  public:
    ComponentObjectSupport();
    ~ComponentObjectSupport();
    ComponentObjectSupport(const ComponentObjectSupport&) = delete;
    ComponentObjectSupport& operator=(const ComponentObjectSupport&) = delete;
};

}  // namespace framecalc
