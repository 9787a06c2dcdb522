# Precompiled headers. Most of a test file's compile time is GoogleTest's header and, in the GUI,
# Qt's: parsing them once per target instead of once per file saves a third of a full build.

set(LUMIVEX_STD_PCH <algorithm> <cstdint> <cstring> <filesystem> <fstream> <functional> <map>
    <memory> <sstream> <string> <vector>)
set(LUMIVEX_QT_PCH <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDir> <QFileInfo>
    <QGroupBox> <QHBoxLayout> <QImage> <QLabel> <QLineEdit> <QMenu> <QMouseEvent> <QPainter>
    <QPushButton> <QScreen> <QSpinBox> <QString> <QTimer> <QVBoxLayout> <QWidget>)

# The settings every test translation unit is built with; the shared header targets must match
# them, or the compiler ignores the precompiled header and parses the text.
function(lumivex_test_settings name)
  if(LUMIVEX_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
    target_compile_definitions(${name} PRIVATE LUMIVEX_UNDER_ASAN=1)
  elseif(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${name} PRIVATE -O1)
  endif()
  # Threaded everywhere alike (some image libraries' flags add it, others not): Qt's headers
  # depend on it, so a precompiled header built without it would go unused.
  target_compile_options(${name} PRIVATE -pthread)
  target_compile_definitions(${name} PRIVATE
    LUMIVEX_CORPUS_DIR="${LUMIVEX_SHARED_DIR}/corpus"
    LUMIVEX_FIXTURES_DIR="${LUMIVEX_SHARED_DIR}/tools/fixtures"
    LUMIVEX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LUMIVEX_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# One precompiled header shared by every test binary; Qt tests get Qt's headers too, one per folder.
function(lumivex_test_pch name libs)
  set(qt OFF)
  if(libs MATCHES "Qt6::Test|lumivex_app|lumivex_mview_qt")
    set(qt ON)
  endif()
  set(pch lumivex_test_pch)
  if(qt)
    # Qt's test macros name the test's own folder, so each folder gets its own.
    get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(pch lumivex_test_qt_pch_${dir})
  endif()
  if(NOT TARGET ${pch})
    # An executable linked as the tests are, so that it is compiled with their flags
    # (position-independent executable, threads).
    set(src ${PROJECT_BINARY_DIR}/${pch}.cpp)
    if(NOT EXISTS ${src})
      file(WRITE ${src} "")
    endif()
    add_executable(${pch} ${src})
    target_link_libraries(${pch} PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
    set(headers <gtest/gtest.h> ${LUMIVEX_STD_PCH})
    if(qt)
      find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
      target_link_libraries(${pch} PRIVATE Qt6::Widgets Qt6::Test)
      list(APPEND headers <QTest> ${LUMIVEX_QT_PCH})
    endif()
    target_precompile_headers(${pch} PRIVATE ${headers})
    lumivex_test_settings(${pch})
  endif()
  target_precompile_headers(${name} REUSE_FROM ${pch})
endfunction()

# Qt libraries: a header of their own each (their flags differ from the tests').
function(lumivex_qt_pch)
  foreach(t ${ARGN})
    if(TARGET ${t})
      target_precompile_headers(${t} PRIVATE ${LUMIVEX_STD_PCH} ${LUMIVEX_QT_PCH})
    endif()
  endforeach()
endfunction()
