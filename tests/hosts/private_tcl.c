/*
 * A host that loads Tcl, Tk and the library privately, with RTLD_LOCAL, as
 * Python loads its extension modules, tkinter's included: no symbol of
 * theirs is visible to the others. It creates the commands with the
 * routines it looked up itself, then runs a script.
 *   private_tcl LIBTCL LIBTK LIBLUMBREL SCRIPT ARGUMENT
 */
#include <dlfcn.h>
#include <stdio.h>
#include <tcl.h>

static void *open_private(const char *path) {
  void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) fprintf(stderr, "%s\n", dlerror());
  return handle;
}

static void *routine(void *handle, const char *name) {
  void *address = dlsym(handle, name);
  if (!address) fprintf(stderr, "%s\n", dlerror());
  return address;
}

int main(int argc, char *argv[]) {
  void *tcl, *tk, *lumbrel;
  void (*find_executable)(const char *);
  Tcl_Interp *(*create_interp)(void);
  int (*init)(Tcl_Interp *);
  int (*tk_init)(Tcl_Interp *);
  Tcl_Command (*create_command)(Tcl_Interp *, const char *, Tcl_CmdProc *, ClientData,
                                Tcl_CmdDeleteProc *);
  /* Tcl 9 has Tcl_SetVar and Tcl_GetVar as macros only. */
  const char *(*set_var)(Tcl_Interp *, const char *, const char *, const char *, int);
  const char *(*get_var)(Tcl_Interp *, const char *, const char *, int);
  int (*eval_file)(Tcl_Interp *, const char *);
  static const char *const commands[][2] = {
      {"readppm", "ReadPPMCmd"},
      {"readpgm", "ReadPGMCmd"},
      {"writeppm", "WritePPMCmd"},
      {"writepgm", "WritePGMCmd"},
  };
  Tcl_Interp *interp;
  size_t i;
  int code;

  if (argc != 6) {
    fprintf(stderr, "usage: %s libtcl libtk liblumbrel script argument\n", argv[0]);
    return 2;
  }
  if (!(tcl = open_private(argv[1])) || !(tk = open_private(argv[2])) ||
      !(lumbrel = open_private(argv[3])))
    return 1;
  *(void **)&find_executable = routine(tcl, "Tcl_FindExecutable");
  *(void **)&create_interp = routine(tcl, "Tcl_CreateInterp");
  *(void **)&init = routine(tcl, "Tcl_Init");
  *(void **)&tk_init = routine(tk, "Tk_Init");
  *(void **)&create_command = routine(tcl, "Tcl_CreateCommand");
  *(void **)&set_var = routine(tcl, "Tcl_SetVar2");
  *(void **)&get_var = routine(tcl, "Tcl_GetVar2");
  *(void **)&eval_file = routine(tcl, "Tcl_EvalFile");
  if (!find_executable || !create_interp || !init || !tk_init || !create_command || !set_var ||
      !get_var || !eval_file)
    return 1;

  find_executable(argv[0]);
  interp = create_interp();
  if (init(interp) != TCL_OK || tk_init(interp) != TCL_OK) {
    fprintf(stderr, "%s\n", get_var(interp, "errorInfo", NULL, TCL_GLOBAL_ONLY));
    return 1;
  }
  for (i = 0; i < sizeof commands / sizeof commands[0]; ++i) {
    Tcl_CmdProc *proc;
    *(void **)&proc = routine(lumbrel, commands[i][1]);
    if (!proc) return 1;
    create_command(interp, commands[i][0], proc, NULL, NULL);
  }
  set_var(interp, "argv", NULL, argv[5], TCL_GLOBAL_ONLY);
  code = eval_file(interp, argv[4]);
  if (code != TCL_OK) fprintf(stderr, "%s\n", get_var(interp, "errorInfo", NULL, TCL_GLOBAL_ONLY));
  return code == TCL_OK ? 0 : 1;
}
