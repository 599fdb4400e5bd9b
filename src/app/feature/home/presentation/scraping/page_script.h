#pragma once

#include <QString>

namespace norvane {

// The page script that collects posts, replies or accounts into window.scrapedPosts.
// Its three variants differ only in the statement that ends them.
enum class PageScriptVariant { profile, followList, post };

// The script's functions without a final statement. Throws NorvaneError when the
// application lacks it.
QString pageScriptBody();
// The script ending in "getProfilePosts();", "getFollowList();" or
// "showHiddenComments();".
QString pageScript(PageScriptVariant variant);

} // namespace norvane
