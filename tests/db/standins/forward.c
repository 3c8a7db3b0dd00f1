/* A stand-in client library for the binding tests. The calls the tests make go on to the
   real client library, which this stand-in opens privately; every other entry point exists
   only so that the binding can resolve it (stubs.c). Built three times: without
   isc_rollback_retaining (an old, version-5 client), without isc_free, and with an
   isc_database_info that fails. */
#include <ibase.h>

#include <dlfcn.h>
#include <stddef.h>

static void* RealEntry(const char* name) {
  static void* real;
  if (!real) real = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_LOCAL);
  return real ? dlsym(real, name) : NULL;
}

#define FORWARD(ret, name, params, args)                               \
  ret name params {                                                    \
    static __typeof__(&name) f;                                        \
    if (!f) f = (__typeof__(&name))RealEntry(#name);                   \
    return f args;                                                     \
  }

FORWARD(ISC_LONG, isc_sqlcode, (const ISC_STATUS* s), (s))
FORWARD(ISC_LONG, isc_interprete, (ISC_SCHAR* b, ISC_STATUS** s), (b, s))
FORWARD(ISC_LONG, isc_vax_integer, (const ISC_SCHAR* p, short n), (p, n))
FORWARD(ISC_STATUS, isc_attach_database,
        (ISC_STATUS* s, short n, const ISC_SCHAR* name, isc_db_handle* h, short l, const ISC_SCHAR* dpb),
        (s, n, name, h, l, dpb))
FORWARD(ISC_STATUS, isc_detach_database, (ISC_STATUS* s, isc_db_handle* h), (s, h))
#ifdef QOR_STANDIN_FAILING_DATABASE_INFO
/* The attachment is real; only the question about it fails, with the real library's own
   answer for a handle it does not know. */
static ISC_STATUS RealDatabaseInfo(ISC_STATUS* s, isc_db_handle* h, short n, const ISC_SCHAR* items, short l,
                                   ISC_SCHAR* buf) {
  static __typeof__(&isc_database_info) f;
  if (!f) f = (__typeof__(&isc_database_info))RealEntry("isc_database_info");
  return f(s, h, n, items, l, buf);
}
ISC_STATUS isc_database_info(ISC_STATUS* s, isc_db_handle* h, short n, const ISC_SCHAR* items, short l,
                             ISC_SCHAR* buf) {
  isc_db_handle none = 0;
  (void)h;
  return RealDatabaseInfo(s, &none, n, items, l, buf);
}
#else
FORWARD(ISC_STATUS, isc_database_info,
        (ISC_STATUS* s, isc_db_handle* h, short n, const ISC_SCHAR* items, short l, ISC_SCHAR* buf),
        (s, h, n, items, l, buf))
#endif
FORWARD(ISC_STATUS, isc_start_multiple, (ISC_STATUS* s, isc_tr_handle* t, short n, void* teb), (s, t, n, teb))
FORWARD(ISC_STATUS, isc_commit_transaction, (ISC_STATUS* s, isc_tr_handle* t), (s, t))
FORWARD(ISC_STATUS, isc_rollback_transaction, (ISC_STATUS* s, isc_tr_handle* t), (s, t))
FORWARD(ISC_STATUS, isc_commit_retaining, (ISC_STATUS* s, isc_tr_handle* t), (s, t))
#ifndef QOR_STANDIN_WITHOUT_ROLLBACK_RETAINING
FORWARD(ISC_STATUS, isc_rollback_retaining, (ISC_STATUS* s, isc_tr_handle* t), (s, t))
#endif
#ifndef QOR_STANDIN_WITHOUT_FREE
FORWARD(ISC_LONG, isc_free, (ISC_SCHAR* p), (p))
#endif
