// What the browser build's C++ library (emscripten 3.1.6's libc++ 14) lacks of C++20 and of
// C++17's <charconv>, given to the platform's sources only (web/web.cmake includes it first in
// each of them): std::bit_cast, floating-point std::from_chars and std::make_unique_for_overwrite.
#pragma once

#include <cerrno>
#include <charconv>
#include <clocale>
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

// Decimal and exponent forms, as std::chars_format::general reads them: no leading '+', no
// white space, no hexadecimal; the C library's strtod in the "C" locale (the program never sets
// another) on a copy that ends where the text does.
template <class T>
    requires is_floating_point_v<T>
from_chars_result from_chars(const char* first, const char* last, T& value)
{
    auto invalid = from_chars_result{first, errc::invalid_argument};
    if (first == last || *first == '+' || *first == ' ' || *first == '\t' || *first == '\n') return invalid;
    const char* digits = *first == '-' ? first + 1 : first;
    if (last - digits >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        value = 0;  // "0x..." reads as its leading zero, as the standard's general format does
        return {digits + 1, errc{}};
    }
    string text(first, last);
    char* end = nullptr;
    errno = 0;
    long double read = strtold(text.c_str(), &end);
    if (end == text.c_str()) return invalid;
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE || read > numeric_limits<T>::max() || read < -numeric_limits<T>::max())
        return {stop, errc::result_out_of_range};
    value = static_cast<T>(read);
    return {stop, errc{}};
}

}  // namespace std
