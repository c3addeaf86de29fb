/* The C program of c_api_program.c, called by the tests. */
#ifndef ZARN_TESTS_C_API_PROGRAM_H
#define ZARN_TESTS_C_API_PROGRAM_H

#ifdef __cplusplus
extern "C" {
#endif

/* 0, or the number of the step that failed with its result in *code. */
int run_c_api_program(const char* host, int port, int* code);

#ifdef __cplusplus
}
#endif

#endif
