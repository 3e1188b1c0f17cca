// Code that every target contracts into fused multiply-add and
// multiply-subtract when contraction is on: a scalar form and a loop the
// compiler vectorises.  tools/test-cross.sh builds it with contraction on to
// show that its patterns find the fused instructions of each target.
double probe_madd(double a, double b, double c) { return a * b + c; }
double probe_msub(double a, double b, double c) { return a * b - c; }
void probe_axpy(double *__restrict y, const double *__restrict x, double a, int n) {
    for (int i = 0; i < n; ++i) y[i] = a * x[i] + y[i];
}
void probe_axmy(double *__restrict y, const double *__restrict x, double a, int n) {
    for (int i = 0; i < n; ++i) y[i] = y[i] - a * x[i];
}
