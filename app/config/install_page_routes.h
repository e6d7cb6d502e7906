#pragma once

namespace bryndle {

struct AppContext;

// Fills the entries of the context's page table with the application's pages: one line per
// page, added by each screen as it comes. Entries that are already set (a test's stand-ins)
// are kept.
void installPageRoutes(AppContext& context);

}  // namespace bryndle
