/* The four functions of the kernel framework's policy interpreter library. */
#ifndef TARPA_INTERPRETER_H
#define TARPA_INTERPRETER_H

#ifdef __cplusplus
extern "C" {
#endif

int compileInitPolicy(void);
int deployPolicy(void);
int compileSectionPolicy(const char *scene, const char *section);
int modifyDynamicVariable(const char *scene, const char *name, unsigned char value);

#ifdef __cplusplus
}
#endif

#endif
