// The browser build's library fallbacks (platform/common/web_compat.h), compiled by emscripten and
// run under Node by tests/web/browser.sh: each case prints nothing when it holds, a line when not.
#include "common/web_compat.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

int gFailures = 0;

template <class T>
void Expect(const char* text, std::errc ec, size_t used, T want)
{
    T value = T(-7);
    auto [end, got] = std::from_chars(text, text + std::strlen(text), value);
    bool valueOk = ec != std::errc{} ? value == T(-7)
                                     : (std::isnan(want) ? std::isnan(value) : value == want && std::signbit(value) == std::signbit(want));
    if (got != ec || size_t(end - text) != used || !valueOk) {
        std::printf("from_chars(\"%s\"): error %d after %zu, value %.9Lg; expected error %d after %zu, value %.9Lg\n",
                    text, int(got), size_t(end - text), (long double)value, int(ec), used, (long double)want);
        ++gFailures;
    }
}

}  // namespace

int main()
{
    const std::errc ok{}, bad = std::errc::invalid_argument, range = std::errc::result_out_of_range;
    Expect<float>("1.5", ok, 3, 1.5f);
    Expect<float>("-0.25e2x", ok, 7, -25.0f);
    Expect<float>("1.5f", ok, 3, 1.5f);
    Expect<float>(".5", ok, 2, 0.5f);
    Expect<float>("-0", ok, 2, -0.0f);
    Expect<float>("1e", ok, 1, 1.0f);
    Expect<float>("inf", ok, 3, INFINITY);
    Expect<float>("-infinity", ok, 9, -INFINITY);
    Expect<float>("nan", ok, 3, NAN);
    Expect<float>("0x1p3", ok, 1, 0.0f);
    Expect<float>("1e39", range, 4, 0.0f);
    Expect<double>("1e-5000", range, 7, 0.0);
    Expect<double>("0.1", ok, 3, 0.1);
    Expect<float>("+1", bad, 0, 0.0f);
    Expect<float>(" 1", bad, 0, 0.0f);
    Expect<float>("-+1", bad, 0, 0.0f);
    Expect<float>("-", bad, 0, 0.0f);
    Expect<float>("x", bad, 0, 0.0f);
    Expect<float>("", bad, 0, 0.0f);
    // The text ends where the range does, not at a terminating zero.
    const char digits[] = "12345";
    float cut = 0;
    auto part = std::from_chars(digits, digits + 2, cut);
    if (part.ptr != digits + 2 || cut != 12.0f) std::printf("from_chars read past its range\n"), ++gFailures;

    if (std::bit_cast<unsigned>(1.0f) != 0x3F800000u) std::printf("bit_cast(1.0f)\n"), ++gFailures;
    if (std::bit_cast<float>(0xC0000000u) != -2.0f) std::printf("bit_cast(0xC0000000)\n"), ++gFailures;
    auto many = std::make_unique_for_overwrite<int[]>(1000);
    many[999] = 5;
    auto one = std::make_unique_for_overwrite<double>();
    *one = 2.5;
    if (many[999] != 5 || *one != 2.5) std::printf("make_unique_for_overwrite\n"), ++gFailures;
    if (gFailures == 0) std::printf("compat: ok\n");
    return gFailures == 0 ? 0 : 1;
}
