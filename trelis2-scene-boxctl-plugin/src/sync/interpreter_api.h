/* The four functions of the kernel framework's policy interpreter library
 * (libtarpainterpreter.so.1), linked by SONAME. Each returns 0 on success. */
#ifndef TRELIS_INTERPRETER_API_H
#define TRELIS_INTERPRETER_API_H

#ifdef __cplusplus
extern "C" {
#endif

/* Compiles the policy files for the next start. */
int compileInitPolicy(void);
/* Brings the compiled policy (or the sections just compiled) into force. */
int deployPolicy(void);
/* Compiles one section ("<scene>_<module key>") of a scene, to be sent by deployPolicy. */
int compileSectionPolicy(const char* scene, const char* section);
/* Sets the scene's dynamic boolean `name` to `value` (0 or 1) without a redeploy. */
int modifyDynamicVariable(const char* scene, const char* name, unsigned char value);

#ifdef __cplusplus
}
#endif

#endif
