# Debian 12 packages only; `make deps` installs them.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8 libpcre2-posix)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
pkg_check_modules(LIBPQ REQUIRED IMPORTED_TARGET libpq)
pkg_check_modules(MARIADB REQUIRED IMPORTED_TARGET libmariadb)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)

# Debian's POCO package names client-library targets it does not define;
# give them the libraries pkg-config found.
foreach(pair "PostgreSQL::client=PkgConfig::LIBPQ" "MySQL::client=PkgConfig::MARIADB" "ODBC::ODBC=PkgConfig::ODBC")
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 wanted)
  list(GET pair 1 found)
  if(NOT TARGET ${wanted})
    add_library(${wanted} INTERFACE IMPORTED)
    set_target_properties(${wanted} PROPERTIES INTERFACE_LINK_LIBRARIES ${found})
  endif()
endforeach()

find_package(Poco 1.11 REQUIRED COMPONENTS Foundation Data DataSQLite DataPostgreSQL DataMySQL DataODBC)
find_package(Boost 1.74 REQUIRED)
find_package(fmt REQUIRED)
find_package(absl REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Threads REQUIRED)
