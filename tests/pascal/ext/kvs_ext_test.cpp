// The shared library the external-call tests declare routines of: integers, floats, C strings,
// Booleans and var parameters, each answering something the script can check.

#include <cstdint>
#include <cstring>

extern "C" {

int kvs_add(int a, int b) {
    return a + b;
}

int64_t kvs_mul64(int64_t a, int64_t b) {
    return a * b;
}

double kvs_scale(double x, double factor) {
    return x * factor;
}

float kvs_half(float x) {
    return x / 2;
}

int kvs_count(const char* text, char c) {
    int n = 0;
    for (; *text; ++text)
        n += *text == c;
    return n;
}

// Changes the copy it was given: the script's string must stay as it was.
int kvs_scribble(char* text) {
    const int n = static_cast<int>(std::strlen(text));
    for (int i = 0; i < n; ++i)
        text[i] = '#';
    return n;
}

const char* kvs_greeting(int which) {
    return which == 0 ? nullptr : "hello from C";
}

unsigned char kvs_not(unsigned char b) {
    return b ? 0 : 1;
}

void kvs_swap(int* a, int* b) {
    const int t = *a;
    *a = *b;
    *b = t;
}

void kvs_split(double value, int* whole, double* fraction) {
    *whole = static_cast<int>(value);
    *fraction = value - *whole;
}

int kvs_seven(void) {
    return 7;
}

int kvs_big(void) {
    return 70000;
}

unsigned kvs_max_unsigned(void) {
    return 4294967295u;
}
}
