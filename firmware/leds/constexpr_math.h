#pragma once
// Natural logarithm, exponential and power of doubles that the compiler can evaluate, for tables
// built at compile time (std::log and std::pow are not constexpr). Accurate to a few units in the
// last place over the ranges the tables use.
namespace constexpr_math {

// ln 2 split so that k * kLn2High is exact for |k| < 2^20 (the low 32 bits of kLn2High are zero).
inline constexpr double kLn2High = 6.93147180369123816490e-01;
inline constexpr double kLn2Low = 1.90821492927058770002e-10;
inline constexpr double kLn2 = kLn2High + kLn2Low;
inline constexpr double kSqrt2 = 1.41421356237309504880;

// ln x for x > 0: x = m * 2^e with m in [sqrt(1/2), sqrt(2)) (exact scaling by 2), then
// ln m = 2 atanh(t) = 2 (t + t^3/3 + t^5/5 + ...) with t = (m - 1) / (m + 1), |t| < 0.172.
constexpr double log(double x) {
  int e = 0;
  while (x >= kSqrt2) {
    x /= 2;
    ++e;
  }
  while (x < kSqrt2 / 2) {
    x *= 2;
    --e;
  }
  const double t = (x - 1) / (x + 1);
  const double t2 = t * t;
  // Horner form from the smallest term up; t^41 is far below one unit in the last place.
  double series = 0;
  for (int k = 41; k >= 1; k -= 2) series = series * t2 + 1.0 / k;
  return 2 * t * series + e * kLn2High + e * kLn2Low;
}

// e^x: x = k ln 2 + r with |r| <= ln 2 / 2, e^r by its Taylor series, then exact scaling by 2^k.
constexpr double exp(double x) {
  const int k = static_cast<int>(x / kLn2 + (x < 0 ? -0.5 : 0.5));
  const double r = (x - k * kLn2High) - k * kLn2Low;
  double series = 1;
  for (int n = 24; n >= 1; --n) series = 1 + series * r / n;
  for (int i = 0; i < k; ++i) series *= 2;
  for (int i = 0; i > k; --i) series /= 2;
  return series;
}

// base^exponent for base > 0 (and 0 for base 0, exponent > 0).
constexpr double pow(double base, double exponent) {
  return base == 0 ? 0 : exp(exponent * log(base));
}

}  // namespace constexpr_math
