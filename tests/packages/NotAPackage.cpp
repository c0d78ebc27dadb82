// NotAPackage.cpp - a shared library without the package entry points.
extern "C" __attribute__((visibility("default"))) int NotAPackageAnswer() { return 42; }
