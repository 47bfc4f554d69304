#pragma once

// The application's own resources (chapter data, art, font, module catalog, shipped pack), linked
// into the program as one binary rcc. Mounted first, so no pack can replace them.
namespace AppResources {

bool mount(); // idempotent; false only when the linked data is not a valid resource tree

} // namespace AppResources
