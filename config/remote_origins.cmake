# Remote origins the page may reach (content security policy). They are settings of
# the build: pass -DTW_<NAME>=<origin> to change one; an empty value drops it.
set(TW_SHARING_ORIGIN "https://network.velloran.com" CACHE STRING "Sharing service origin")
set(TW_SHARING_DEV_ORIGIN "http://localhost:4321" CACHE STRING "Sharing service development origin")
set(TW_DOWNLOAD_ORIGIN "https://download.tamblewick.app" CACHE STRING "Product download service origin")
set(TW_WEBSITE_ORIGIN "https://tamblewick.app" CACHE STRING "Product web site origin")
set(TW_ANALYTICS_API_ORIGIN "" CACHE STRING "Analytics API host origin")
set(TW_ANALYTICS_INGEST_ORIGIN "" CACHE STRING "Analytics ingestion host origin")
set(TW_MAKER_ORIGIN "https://velloran.com" CACHE STRING "Device maker's web site origin")
set(TW_DEV_SERVER_URL "http://localhost:1420/" CACHE STRING "Front-end development server")
configure_file(${CMAKE_CURRENT_LIST_DIR}/remote_origins.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/config/remote_origins.h @ONLY)
