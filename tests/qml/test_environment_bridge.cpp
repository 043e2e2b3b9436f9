#include "tests/qml/test_environment_bridge.hpp"
