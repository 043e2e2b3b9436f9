# The window's tests, included from tests/CMakeLists.txt.
#
#   test_ui          GoogleTest: the models, the dialogs' plumbing, the QR code (decoded back with zbarimg),
#                    the error hooks and the start-up with the real window; every tests/**/presentation/
#                    folder, offscreen
#   test_qml         Qt Quick Test: each page and card loaded offscreen over fakes (tests/qml/tst_*.qml)
#   quorvel_screenshots  renders every state of the window into PNG files (./quorvel screenshots, Xvfb)
file(GLOB_RECURSE quorvel_ui_test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
list(FILTER quorvel_ui_test_sources INCLUDE REGEX "/presentation/")

add_library(quorvel_ui_test_support INTERFACE)
target_link_libraries(quorvel_ui_test_support INTERFACE quorvel_test_support quorvel_ui quorvel_uiplugin)

add_executable(test_ui ${quorvel_ui_test_sources} support/ui/gui_test_main.cpp)
target_link_libraries(test_ui PRIVATE quorvel_ui_test_support quorvel_test_clients Qt6::Test)
find_program(QUORVEL_ZBARIMG zbarimg REQUIRED)
target_compile_definitions(test_ui PRIVATE QUORVEL_ZBARIMG="${QUORVEL_ZBARIMG}")
gtest_discover_tests(test_ui DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

file(GLOB quorvel_qml_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/qml/*.qml"
                                             "${CMAKE_CURRENT_SOURCE_DIR}/qml/*.js")
add_executable(test_qml qml/qml_test_main.cpp qml/test_environment_bridge.cpp qml/test_environment_bridge.hpp
                        ${quorvel_qml_tests})
set_target_properties(test_qml PROPERTIES AUTOMOC ON)
target_link_libraries(test_qml PRIVATE quorvel_ui_test_support Qt6::QuickTest)
target_compile_definitions(test_qml PRIVATE QUICK_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/qml")
add_test(NAME qml_pages COMMAND test_qml)
set_tests_properties(qml_pages PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

add_executable(quorvel_screenshots screenshots/screenshots_main.cpp)
target_link_libraries(quorvel_screenshots PRIVATE quorvel_ui_test_support)
# The README's pictures are still rendered, under their names and sizes; the QR code encodes the product's port.
add_test(NAME screenshots_shown
         COMMAND bash "${CMAKE_CURRENT_SOURCE_DIR}/screenshots/check_screenshots.sh"
                 "$<TARGET_FILE:quorvel_screenshots>" "${QUORVEL_ZBARIMG}" "${PROJECT_SOURCE_DIR}")
set_tests_properties(screenshots_shown PROPERTIES TIMEOUT 300)
