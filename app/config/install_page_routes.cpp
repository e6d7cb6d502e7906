#include "config/install_page_routes.h"

#include "config/page_routes.h"
#include "provider/app_context.h"

namespace bryndle {
namespace {

template <class F, class G>
void installIfEmpty(F& entry, G page) {
  if (!entry) entry = std::move(page);
}

}  // namespace

void installPageRoutes(AppContext& context) {
  // Each screen adds one line here, installIfEmpty(routes.<its entry>, <a factory over
  // `context`>), as it comes; until then its entry stays empty and its callers do without.
  [[maybe_unused]] PageRoutes& routes = *context.pageRoutes;
}

}  // namespace bryndle
