/* Test controls of the NPU runtime stand-in (process-wide; reset with nevra_test_reset). */
#ifndef ORVANE_PLATFORM_NEVRA_TEST_CONTROL_H
#define ORVANE_PLATFORM_NEVRA_TEST_CONTROL_H

#define NEVRA_TEST_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/* Operations that can be counted and made to fail. */
enum nevra_test_op {
  NEVRA_TEST_CREATE = 0,     /* CreateNevraSession: a failure returns null */
  NEVRA_TEST_OPEN = 1,       /* Open: a failure returns kInjectedFailure and leaves the session closed */
  NEVRA_TEST_QUERY_DIMS = 2, /* GetInputDims: a failure returns kInjectedFailure */
  NEVRA_TEST_EXECUTE = 3,    /* Execute / ExecuteOpt: a failure returns kInjectedFailure, no outputs */
  NEVRA_TEST_CLOSE = 4,      /* Close: a failure returns kInjectedFailure and leaves the session open */
  NEVRA_TEST_OP_COUNT = 5
};

/* Clears every control and counter (live sessions are not touched). */
NEVRA_TEST_API void nevra_test_reset(void);
/* The next `calls` calls of `op`, from any thread, fail. */
NEVRA_TEST_API void nevra_test_fail_next(int op, int calls);
/* Calls of `op` since the last reset (failed ones included); -1 for an unknown op. */
NEVRA_TEST_API long nevra_test_call_count(int op);
/* Nonzero: the motion network writes zero flows (and weight 0.5) instead of computing them. */
NEVRA_TEST_API void nevra_test_force_zero_flow(int enable);
/* Nonzero: the failure-detection network returns `logit` instead of applying its rule. */
NEVRA_TEST_API void nevra_test_force_fd_logit(int enable, float logit);
/* Sessions created and not yet destroyed. */
NEVRA_TEST_API int nevra_test_live_sessions(void);

#ifdef __cplusplus
}
#endif

#endif
