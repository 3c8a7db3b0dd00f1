# Records the client library calls a program makes, in order, to show that the seed step
# (a) and the plain program (b) make the same ones. Run under gdb, once per way:
#
#   QOR_TRACE_OUT=a.calls gdb -q -batch -x trace_calls.py --args qor_seed_bench --only a
#   QOR_TRACE_OUT=b.calls gdb -q -batch -x trace_calls.py --args qor_seed_bench --only b
#   diff a.calls b.calls
#
# A call counts when it comes from the program itself, not from inside the client library;
# for isc_dsql_free_statement the option (1 close, 2 drop) is written too. Calls the
# library makes to itself as tail calls (isc_dsql_execute going on to isc_dsql_execute2)
# show up in both traces alike.
import os
import gdb

NAMES = """BLOB_get BLOB_put isc_sqlcode isc_sql_interprete isc_interprete isc_vax_integer
isc_blob_info isc_open_blob2 isc_close_blob isc_get_segment isc_put_segment isc_create_blob2
isc_decode_date isc_encode_date isc_dsql_free_statement isc_dsql_execute2 isc_dsql_execute
isc_dsql_set_cursor_name isc_dsql_fetch isc_dsql_sql_info isc_dsql_alloc_statement2
isc_dsql_prepare isc_dsql_describe_bind isc_dsql_describe isc_dsql_execute_immediate
isc_drop_database isc_detach_database isc_attach_database isc_database_info
isc_start_multiple isc_commit_transaction isc_commit_retaining isc_rollback_transaction
isc_cancel_events isc_que_events isc_event_counts isc_event_block isc_free isc_add_user
isc_delete_user isc_modify_user isc_prepare_transaction isc_prepare_transaction2
isc_rollback_retaining isc_service_attach isc_service_detach isc_service_query
isc_service_start""".split()

out = open(os.environ.get("QOR_TRACE_OUT", "calls.trace"), "w")


class Entry(gdb.Breakpoint):
    def stop(self):
        caller = gdb.selected_frame().older()
        if caller is not None and gdb.solib_name(caller.pc()) is None:
            name = gdb.selected_frame().name()
            if name == "isc_dsql_free_statement":
                name += " " + str(int(gdb.parse_and_eval("$rdx")))  # third argument (x86-64)
            out.write(name + "\n")
        return False


gdb.execute("set breakpoint pending on")
gdb.execute("set pagination off")
gdb.execute("start")
for n in NAMES:
    Entry(n)
gdb.execute("continue")
out.close()
