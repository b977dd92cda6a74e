# Cross-compiling for 64-bit Windows with MinGW-w64 (posix thread model, so std::thread works).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QMO_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${QMO_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QMO_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${QMO_TRIPLE}-windres)
set(CMAKE_AR           ${QMO_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${QMO_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${QMO_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
