/* An instruction counter for qemu-aarch64 (user mode), loaded with -plugin. The guest opens and
 * closes the window it wants counted with sched_getparam(-424242, 0) and sched_getparam(-424243, 0),
 * calls that fail at once on any kernel. At exit it prints "window instructions N" and
 * "all instructions N", summed over every guest thread.
 *
 * With the argument profile=FILE it also writes, for the window, one line a translated block:
 * its guest address in hex and the instructions run in it, for a symbol table to sum by function.
 *
 * qemu's plugin header is not packaged here, so the few declarations needed are written out; they
 * are those of the plugin interface of qemu 4.2 and later (interface version 1). */
#include <inttypes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
struct qemu_plugin_tb;
typedef struct qemu_info_t qemu_info_t;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t, struct qemu_plugin_tb *);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu, void *data);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t, void *data);
typedef void (*qemu_plugin_vcpu_syscall_cb_t)(qemu_plugin_id_t, unsigned int vcpu, int64_t number,
                                              uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4,
                                              uint64_t a5, uint64_t a6, uint64_t a7, uint64_t a8);
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t, qemu_plugin_vcpu_tb_trans_cb_t);
void qemu_plugin_register_vcpu_tb_exec_cb(struct qemu_plugin_tb *, qemu_plugin_vcpu_udata_cb_t,
                                          enum qemu_plugin_cb_flags, void *data);
void qemu_plugin_register_vcpu_syscall_cb(qemu_plugin_id_t, qemu_plugin_vcpu_syscall_cb_t);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t, qemu_plugin_udata_cb_t, void *data);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb *);
void qemu_plugin_outs(const char *text);

__attribute__((visibility("default"))) int qemu_plugin_version = 1;

enum { kAarch64SchedGetparam = 121, kOpen = -424242, kClose = -424243 };

/* One translation of a block; a block translated again gets a second record. */
struct Block {
  uint64_t address;
  uint64_t size;            /* instructions */
  uint64_t window_runs;     /* runs while the window was open */
  struct Block *next;
};

static struct Block *blocks; /* every translation, newest first; never freed before exit */
static volatile int window_open;
static uint64_t all_instructions, window_instructions;
static const char *profile_path;

static void OnRun(unsigned int vcpu, void *data) {
  (void)vcpu;
  struct Block *block = data;
  __atomic_fetch_add(&all_instructions, block->size, __ATOMIC_RELAXED);
  if (__atomic_load_n(&window_open, __ATOMIC_RELAXED)) {
    __atomic_fetch_add(&window_instructions, block->size, __ATOMIC_RELAXED);
    __atomic_fetch_add(&block->window_runs, 1, __ATOMIC_RELAXED);
  }
}

static void OnTranslate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb) {
  (void)id;
  struct Block *block = calloc(1, sizeof *block);
  if (!block) abort();
  block->address = qemu_plugin_tb_vaddr(tb);
  block->size = qemu_plugin_tb_n_insns(tb);
  /* Translation is serialised by qemu, but keep the list safe for readers anyway. */
  block->next = __atomic_load_n(&blocks, __ATOMIC_ACQUIRE);
  while (!__atomic_compare_exchange_n(&blocks, &block->next, block, false, __ATOMIC_RELEASE,
                                      __ATOMIC_ACQUIRE)) {
  }
  qemu_plugin_register_vcpu_tb_exec_cb(tb, OnRun, QEMU_PLUGIN_CB_NO_REGS, block);
}

static void OnSyscall(qemu_plugin_id_t id, unsigned int vcpu, int64_t number, uint64_t a1,
                      uint64_t a2, uint64_t a3, uint64_t a4, uint64_t a5, uint64_t a6, uint64_t a7,
                      uint64_t a8) {
  (void)id, (void)vcpu, (void)a2, (void)a3, (void)a4, (void)a5, (void)a6, (void)a7, (void)a8;
  if (number != kAarch64SchedGetparam) return;
  if ((int32_t)a1 == kOpen) __atomic_store_n(&window_open, 1, __ATOMIC_RELAXED);
  if ((int32_t)a1 == kClose) __atomic_store_n(&window_open, 0, __ATOMIC_RELAXED);
}

static void AtExit(qemu_plugin_id_t id, void *data) {
  (void)id, (void)data;
  char line[128];
  snprintf(line, sizeof line, "window instructions %" PRIu64 "\nall instructions %" PRIu64 "\n",
           window_instructions, all_instructions);
  qemu_plugin_outs(line);
  if (!profile_path) return;
  FILE *out = fopen(profile_path, "w");
  if (!out) {
    qemu_plugin_outs("cannot write the profile\n");
    return;
  }
  for (const struct Block *block = blocks; block; block = block->next) {
    if (block->window_runs) {
      fprintf(out, "%" PRIx64 " %" PRIu64 "\n", block->address, block->window_runs * block->size);
    }
  }
  fclose(out);
}

__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id,
                                                               const qemu_info_t *info, int argc,
                                                               char **argv) {
  (void)info;
  for (int i = 0; i < argc; ++i) {
    if (strncmp(argv[i], "profile=", 8) == 0) profile_path = argv[i] + 8;
  }
  qemu_plugin_register_vcpu_tb_trans_cb(id, OnTranslate);
  qemu_plugin_register_vcpu_syscall_cb(id, OnSyscall);
  qemu_plugin_register_atexit_cb(id, AtExit, NULL);
  return 0;
}
