#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <cmath>

namespace tarn::TarnGlassTokens {
namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// Each channel is rounded to a byte, as the colour is drawn.
TarnColor towardWhite(TarnColor colour, double share) {
    const auto mix = [share](double channel) {
        return std::round((channel + (1 - channel) * share) * 255) / 255;
    };
    return {mix(colour.red), mix(colour.green), mix(colour.blue), colour.alpha};
}

} // namespace

double relativeLuminance(TarnColor colour) {
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
           0.0722 * linear(colour.blue);
}

TarnColor textVariant(TarnColor colour) {
    if (relativeLuminance(colour) >= textLuminance)
        return colour;
    // The luminance grows with the share of white: halve the interval until
    // the least share that is light enough is found to well below a byte.
    double dark = 0;
    double light = 1;
    for (int step = 0; step < 24; ++step) {
        const double middle = (dark + light) / 2;
        if (relativeLuminance(towardWhite(colour, middle)) >= textLuminance)
            light = middle;
        else
            dark = middle;
    }
    return towardWhite(colour, light);
}

} // namespace tarn::TarnGlassTokens
