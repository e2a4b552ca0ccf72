/* A little arithmetic so that the compiler records its float and
   alignment choices in the attributes section. */
float scale(float x, int n) { return x * (float)n; }

double mean(const double* values, int count) {
    double sum = 0.0;
    for (int i = 0; i < count; ++i) sum += values[i];
    return count ? sum / count : 0.0;
}
