// Where a search result was found: the coordinator drops a common-folder shortcut that the user's
// Programs folder shadows, and only the walk of those two folders tells it so. A plain value.
#pragma once

namespace qmo {

enum class TResultSource { UserStartMenu, CommonStartMenu, Other };

} // namespace qmo
