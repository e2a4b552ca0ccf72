@ The rest of the description begun in the previous member. The section
@ and other symbols in front of the DLL name are passed on; the DLL name
@ then completes the description with the name stored earlier.
	.syntax	unified
	.arm
	.text
	.globl	resize_helper
resize_helper:
	bx	lr
	.data
	.globl	"#<DLL>widgets.dll:1d"
"#<DLL>widgets.dll:1d":
	.word	0
