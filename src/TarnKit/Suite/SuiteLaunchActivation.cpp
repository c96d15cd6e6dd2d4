#include "TarnKit/Suite/SuiteLaunchActivation.h"

#include <cstdlib>

namespace tarn::suitelaunch {

std::string_view rawValue(SuiteLaunchActivation activation) {
    return activation == SuiteLaunchActivation::background ? "background" : "front";
}

SuiteLaunchActivation activationFrom(const char* value) {
    if (value != nullptr && std::string_view(value) == rawValue(SuiteLaunchActivation::background))
        return SuiteLaunchActivation::background;
    return SuiteLaunchActivation::front;
}

std::string environmentEntry(SuiteLaunchActivation activation) {
    std::string entry(activationVariable);
    entry += '=';
    entry += rawValue(activation);
    return entry;
}

SuiteLaunchActivation launchActivation() {
    static const SuiteLaunchActivation activation =
        activationFrom(std::getenv(std::string(activationVariable).c_str()));
    return activation;
}

SuiteLaunchActivation takeLaunchActivation() {
    const SuiteLaunchActivation activation = launchActivation();
    ::unsetenv(std::string(activationVariable).c_str());
    return activation;
}

} // namespace tarn::suitelaunch
