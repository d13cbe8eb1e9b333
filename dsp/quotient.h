// A quotient by a divisor whose reciprocal is at hand, with the division's own bits and
// without its cost, where the CPU fuses multiply-adds.
#pragma once

namespace oeq {

// Four doubles in a vector. The helper below is always inlined into code built for a CPU
// with AVX and FMA; its operands go by reference, and the warning that a 256-bit return
// value is passed differently without AVX concerns no call that exists.
typedef double Quad __attribute__((vector_size(32)));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// a / d rounded to nearest in every lane, given rd = 1 / d rounded to nearest. q = a rd is
// within one unit in the last place of a / d, the remainder e = a - q d is exact (a fused
// multiply-add), and q + e rd rounded to nearest is a / d rounded to nearest (Markstein's
// theorem): the same bits as the division. The theorem holds while nothing underflows or
// overflows: the caller sees to it that every a is +0 or within [2^-400, 2^400] in
// magnitude and every d within [2^-400, 2^400] (then e is zero or above 2^-520 and e rd
// above 2^-920). (A dividend of -0 would give +0.) Only for code built with FMA (else
// each fused multiply-add is a call).
inline __attribute__((always_inline)) Quad quotient(const Quad& a, const Quad& d, const Quad& rd) {
    const Quad q = a * rd;
    const Quad e = {__builtin_fma(-q[0], d[0], a[0]), __builtin_fma(-q[1], d[1], a[1]),
                    __builtin_fma(-q[2], d[2], a[2]), __builtin_fma(-q[3], d[3], a[3])};
    return Quad{__builtin_fma(e[0], rd[0], q[0]), __builtin_fma(e[1], rd[1], q[1]),
                __builtin_fma(e[2], rd[2], q[2]), __builtin_fma(e[3], rd[3], q[3])};
}
#pragma GCC diagnostic pop

} // namespace oeq
