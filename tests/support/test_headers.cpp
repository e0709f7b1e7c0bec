// The program that holds the test programs' precompiled GoogleTest header
// (cmake/TrelisTesting.cmake); it is built for that header, never run.
