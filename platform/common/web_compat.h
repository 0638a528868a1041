// What the browser build's C++ library (emscripten 3.1.6's libc++ 14) lacks of C++20 and of
// C++17's <charconv>, given to the platform's sources only (web/web.cmake includes it first in
// each of them): std::bit_cast, floating-point std::from_chars and std::make_unique_for_overwrite.
#pragma once

#include <cctype>
#include <cerrno>
#include <cmath>
#include <limits>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
    requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
template <class T>
    requires(!is_array_v<T>)
unique_ptr<T> make_unique_for_overwrite()
{
    return unique_ptr<T>(new T);
}
template <class T>
    requires is_unbounded_array_v<T>
unique_ptr<T> make_unique_for_overwrite(size_t n)
{
    return unique_ptr<T>(new remove_extent_t<T>[n]);
}
#endif

// Decimal and exponent forms, infinities and NaNs, as std::chars_format::general reads them: no
// leading '+' or white space, no hexadecimal (its "0x..." reads as the leading zero). The C
// library's strtold (the program never leaves the "C" locale) on a copy that ends where the text
// does; a finite value beyond T's range, or one strtold finds out of range, is result_out_of_range
// with the end past the number and the value untouched.
template <class T>
    requires is_floating_point_v<T>
from_chars_result from_chars(const char* first, const char* last, T& value)
{
    auto invalid = from_chars_result{first, errc::invalid_argument};
    if (first == last || *first == '+' || isspace(static_cast<unsigned char>(*first))) return invalid;
    const char* digits = *first == '-' ? first + 1 : first;
    if (digits == last || *digits == '+' || isspace(static_cast<unsigned char>(*digits))) return invalid;
    if (last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        value = *first == '-' ? -T(0) : T(0);
        return {digits + 1, errc{}};
    }
    string text(first, last);
    char* end = nullptr;
    errno = 0;
    long double read = strtold(text.c_str(), &end);
    if (end == text.c_str()) return invalid;
    const char* stop = first + (end - text.c_str());
    bool beyond = isfinite(read) && (read > numeric_limits<T>::max() || read < -numeric_limits<T>::max());
    if (errno == ERANGE || beyond) return {stop, errc::result_out_of_range};
    value = static_cast<T>(read);
    return {stop, errc{}};
}

}  // namespace std
