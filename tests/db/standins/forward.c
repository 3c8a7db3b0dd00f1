/* A stand-in client library for the binding tests. The calls the tests make go on to the
   real client library, which this stand-in opens privately; every other entry point exists
   only so that the binding can resolve it (stubs.c). Built twice: once without
   isc_rollback_retaining (an old, version-5 client) and once without isc_free. */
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
FORWARD(ISC_STATUS, isc_database_info,
        (ISC_STATUS* s, isc_db_handle* h, short n, const ISC_SCHAR* items, short l, ISC_SCHAR* buf),
        (s, h, n, items, l, buf))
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
