# Every third-party library is an installed Debian package (scripts/install-deps); nothing is vendored.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets UiTools Network Test)
find_package(SQLiteCpp REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(pugixml REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(LibXml2 REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

find_library(HPDF_LIBRARY hpdf REQUIRED)
find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
add_library(brantel::hpdf UNKNOWN IMPORTED)
set_target_properties(brantel::hpdf PROPERTIES IMPORTED_LOCATION ${HPDF_LIBRARY}
                                               INTERFACE_INCLUDE_DIRECTORIES ${HPDF_INCLUDE_DIR})

find_library(ZINT_LIBRARY zint REQUIRED)
find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
add_library(brantel::zint UNKNOWN IMPORTED)
set_target_properties(brantel::zint PROPERTIES IMPORTED_LOCATION ${ZINT_LIBRARY}
                                               INTERFACE_INCLUDE_DIRECTORIES ${ZINT_INCLUDE_DIR})

find_library(SHP_LIBRARY shp REQUIRED)
find_path(SHP_INCLUDE_DIR shapefil.h REQUIRED)
add_library(brantel::shp UNKNOWN IMPORTED)
set_target_properties(brantel::shp PROPERTIES IMPORTED_LOCATION ${SHP_LIBRARY}
                                              INTERFACE_INCLUDE_DIRECTORIES ${SHP_INCLUDE_DIR})

if(BRANTEL_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(BRANTEL_BENCH)
  find_package(benchmark REQUIRED)
endif()
